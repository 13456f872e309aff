// Termination signals at any moment of a real run, with the display
// working, frozen, or dying of the same Ctrl-C.
#include "support/program_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <sys/stat.h>
#include <chrono>
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using SignalTest = ProgramTest;

// From the first instant on, through the library's start, the mode set, the
// drawing, the save and the wait: each signal ends the run by itself, never
// by an abort, with the terminal as it was and no temporary file.
TEST_F(SignalTest, ASignalAtAnyMomentEndsTheRunByThatSignal)
{
   for (int sig : {SIGINT, SIGQUIT, SIGTERM}) {
      for (int i = 0; i < 20; i++) {
         const int delay_ms = 7 * i;
         SCOPED_TRACE(std::string(strsignal(sig)) + " after " + std::to_string(delay_ms) + " ms");
         ScratchDir here;
         std::ofstream(here.file("test_skin.bmp")) << earlier;
         Running run = start_program(launch(Stdin::pty, here.path()));
         sleep_ms(delay_ms);
         kill(run.pid, sig);
         termios after;
         const int status = wait_program(&run, &after);
         ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << ", stderr: " << err(run);
         EXPECT_EQ(WTERMSIG(status), sig);
         // Only a signal that lands before the program has begun goes unreported.
         if (!err(run).empty()) {
            EXPECT_EQ(err(run), shutdown_line(sig));
         }
         EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
         EXPECT_TRUE(holds_exact_file(here, true));
      }
   }
}

// A display that stops answering holds the run inside the library; a
// termination signal still ends it, within the documented two seconds,
// also when SIGALRM was ignored at the start (the deadline's own alarm is
// not ignored with it).
TEST_F(SignalTest, AFrozenDisplayDoesNotHoldOffATerminationSignal)
{
   const struct {
      const char *name;
      int freeze_after_ms;  // after the start; -1: before it; -2: in the wait
      int ignored_signal = 0;
   } cases[] = {{"frozen before the start", -1}, {"frozen while starting or drawing", 40},
                {"frozen in the wait", -2}, {"frozen in the wait, SIGALRM ignored", -2, SIGALRM}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      Xvfb server;
      ScratchDir here;
      std::ofstream(here.file("test_skin.bmp")) << earlier;
      if (c.freeze_after_ms == -1)
         server.freeze();
      Launch l = launch(Stdin::pty, here.path(), &server);
      l.ignored_signal = c.ignored_signal;
      Running run = start_program(l);
      if (c.freeze_after_ms == -2)
         ASSERT_TRUE(in_key_mode(run));
      else if (c.freeze_after_ms > 0)
         sleep_ms(c.freeze_after_ms);
      ASSERT_NO_FATAL_FAILURE(expect_sigterm_to_end_a_frozen_run(server, &run));
      EXPECT_TRUE(holds_exact_file(here, true));
   }
}

// Where signals cannot be waited for (a sandbox refusing the call), the run
// cannot start; should the wait fail later, the run ends with the same
// line, never spinning in a wait that cannot work.
TEST_F(SignalTest, ARefusedWaitForSignalsEndsTheRunWithALine)
{
   const struct {
      const char *name;
      const char *failing;
   } cases[] = {{"refused from the start", "every"}, {"refused once it waits", "waiting"}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here;
      std::ofstream(here.file("test_skin.bmp")) << earlier;
      Launch l = launch(Stdin::pty, here.path());
      l.preload = built_file("libfailing_calls.so");
      l.environment = {std::string("TEST_SKIN_FAIL_SIGWAIT=") + c.failing};
      Running run = start_program(l);
      termios after;
      const int status = wait_program(&run, &after, 30);
      ASSERT_NE(status, -1) << "the run did not end";
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_EQ(err(run), "test_skin: cannot wait for signals: Operation not permitted\n");
      EXPECT_EQ(out(run), "");
      EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
      EXPECT_TRUE(holds_exact_file(here, true));
   }
}

// Under xvfb-run the virtual server shares the terminal's foreground process
// group with the program and dies of the same Ctrl-C; make run starts its
// server in a session of its own. Either way the program dies of SIGINT with
// its shutdown line, and no server is left running.
TEST_F(SignalTest, CtrlCAtTheTerminalEndsARunOnAVirtualServer)
{
   const struct {
      const char *name;
      std::vector<std::string> command;
   } cases[] = {
       {"xvfb-run", {"xvfb-run", "-a", program_path()}},
       {"make run's script", {"env", "-u", "DISPLAY", source_dir() + "/scripts/run", program_path()}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here, temporary;
      Launch l = launch(Stdin::pty, here.path());
      l.command = c.command;
      // Their temporary files go where the test can see them, and where
      // xvfb-run's, which it leaves when it is interrupted, are removed.
      l.environment = {"TMPDIR=" + temporary.path()};
      Running run = start_program(l);
      ASSERT_TRUE(in_key_mode(run));
      ASSERT_EQ(write(run.input_fd, "\x03", 1), 1);
      termios after;
      const int status = wait_program(&run, &after);
      ASSERT_NE(status, -1) << "the run hung";
      // The shell around the program ends by SIGINT, or with 128 + SIGINT.
      EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) ||
                  (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT))
          << status;
      const std::string said = err(run);
      EXPECT_NE(said.find(shutdown_line(SIGINT)), std::string::npos) << said;
      EXPECT_EQ(said.find("XIO"), std::string::npos) << said;
      EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
      EXPECT_EQ(processes_left_in(here.path()), std::vector<pid_t>()) << "still running there";
      EXPECT_TRUE(holds_exact_file(here));
      if (c.command[0] != "xvfb-run") {
         EXPECT_TRUE(temporary.entries().empty()) << "make run's script left its files";
      }
   }
}

// A message to a standard error nobody reads is lost quietly; SIGPIPE never
// replaces the documented end.
TEST_F(SignalTest, ABrokenStandardErrorChangesNoOutcome)
{
   const struct {
      const char *name;
      int sig;          // sent in the wait, or 0
      bool directory;   // a directory where the file should be
      bool no_display;  // DISPLAY unset
      int status;       // the exit status, when no signal is sent
   } cases[] = {
       {"SIGTERM in the wait", SIGTERM, false, false, 0},
       {"SIGHUP in the wait", SIGHUP, false, false, 0},
       {"the file cannot be written", 0, true, false, 3},
       {"the library cannot start", 0, false, true, 1},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here;
      if (c.directory) {
         ASSERT_EQ(mkdir(here.file("test_skin.bmp").c_str(), 0755), 0);
      }
      Launch l = launch(Stdin::pty, here.path());
      l.stderr_broken = true;
      if (c.no_display)
         l.display = "";
      Running run = start_program(l);
      if (!c.no_display) {
         ASSERT_TRUE(in_key_mode(run));
         if (c.sig) {
            kill(run.pid, c.sig);
         } else {
            ASSERT_EQ(write(run.input_fd, "k", 1), 1);
         }
      }
      const int status = wait_program(&run);
      if (c.sig) {
         ASSERT_TRUE(WIFSIGNALED(status)) << status;
         EXPECT_EQ(WTERMSIG(status), c.sig);
      } else {
         ASSERT_TRUE(WIFEXITED(status)) << status;
         EXPECT_EQ(WEXITSTATUS(status), c.status);
      }
   }
}

// A signal ignored when the program starts (nohup, or a shell's background
// job) stays ignored; a key still ends the run.
TEST_F(SignalTest, ASignalIgnoredAtTheStartStaysIgnored)
{
   for (int sig : {SIGHUP, SIGINT, SIGUSR1, SIGALRM}) {
      SCOPED_TRACE(strsignal(sig));
      ScratchDir here;
      Launch l = launch(Stdin::pty, here.path());
      l.ignored_signal = sig;
      Running run = start_program(l);
      ASSERT_TRUE(in_key_mode(run));
      kill(run.pid, sig);
      sleep_ms(300);
      int status;
      ASSERT_FALSE(program_ended(&run, &status)) << "ended by the ignored signal: " << status;
      ASSERT_EQ(write(run.input_fd, "k", 1), 1);
      status = wait_program(&run);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(err(run), "");
      EXPECT_TRUE(holds_exact_file(here));
   }
}

// Ctrl-C in the window is an interrupt key of its own: it ends the run by
// SIGINT even when SIGINT was ignored at the start.
TEST_F(SignalTest, CtrlCInTheWindowEndsARunThatIgnoresSigint)
{
   Launch l = launch(Stdin::pty);
   l.ignored_signal = SIGINT;
   Running run = start_program(l);
   ASSERT_TRUE(in_key_mode(run));
   const int terminal = dup(run.input_fd);
   const int status = press_until_ended(&run, xvfb->display(), "ctrl+c");
   termios after;
   ASSERT_EQ(tcgetattr(terminal, &after), 0);
   close(terminal);
   ASSERT_TRUE(WIFSIGNALED(status)) << status;
   EXPECT_EQ(WTERMSIG(status), SIGINT);
   EXPECT_EQ(err(run), shutdown_line(SIGINT));
   EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
}

// The crash signals, which the sanitizers' runtime would otherwise take for
// its own reports.
const int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Every signal whose default action ends the process, sent in the wait at
// a terminal, ends the run by that very signal, after the terminal is put
// back and the shutdown line printed: the termination signals, the others
// sent from outside (a stray alarm, a CPU-time limit, a sandbox's SIGSYS),
// and the crash signals.
TEST_F(SignalTest, EveryFatalSignalInTheWaitEndsTheRunByThatSignal)
{
   std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,
                               SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,
                               SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
   signals.insert(signals.end(), std::begin(crash_signals), std::end(crash_signals));
   for (int sig : signals) {
      SCOPED_TRACE(std::to_string(sig) + " " + strsignal(sig));
      ScratchDir here;
      std::ofstream(here.file("test_skin.bmp")) << earlier;
      Launch l = launch(Stdin::pty, here.path());
      l.environment = {let_crash_signals_through()};
      Running run = start_program(l);
      ASSERT_TRUE(in_key_mode(run));
      kill(run.pid, sig);
      termios after;
      const int status = wait_program(&run, &after, 30);
      ASSERT_NE(status, -1) << "the run did not end";
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_EQ(err(run), shutdown_line(sig));
      EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
      EXPECT_TRUE(holds_exact_file(here));
   }
}

// While the library starts it would install crash handlers of its own; a
// crash signal at any moment of the start (in fine steps over the first
// milliseconds, then at random moments) still ends the run promptly by that
// signal, with the terminal as it was and no temporary file.
TEST_F(SignalTest, ACrashSignalWhileStartingEndsTheRunByIt)
{
   std::vector<int> delays_us;
   for (int us = 0; us <= 10000; us += 500)
      delays_us.push_back(us);
   srand(static_cast<unsigned>(time(nullptr)));
   for (int i = 0; i < 5; i++)
      delays_us.push_back(rand() % 300000);
   for (int sig : crash_signals) {
      for (int delay_us : delays_us) {
         SCOPED_TRACE(std::string(strsignal(sig)) + " after " + std::to_string(delay_us) + " us");
         ScratchDir here;
         std::ofstream(here.file("test_skin.bmp")) << earlier;
         Launch l = launch(Stdin::pty, here.path());
         l.environment = {let_crash_signals_through()};
         Running run = start_program(l);
         usleep(delay_us);
         kill(run.pid, sig);
         termios after;
         const int status = wait_program(&run, &after, 10);
         ASSERT_NE(status, -1) << "the run did not end";
         ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << ", stderr: " << err(run);
         EXPECT_EQ(WTERMSIG(status), sig);
         // Only a signal that lands before the program has begun goes unreported.
         if (!err(run).empty()) {
            EXPECT_EQ(err(run), shutdown_line(sig));
         }
         EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
         EXPECT_TRUE(holds_exact_file(here, true)) << testing::PrintToString(here.entries()) << " stderr: [" << err(run) << "]";
      }
   }
}

// With a small stack the main thread overflows it inside the library: the
// crash still ends the run by SIGSEGV with its line and the terminal as it
// was, its handler running on a stack of its own.
TEST_F(SignalTest, AStackOverflowEndsTheRunWithItsLine)
{
   int overflowed = 0;
   for (long kilobytes : {24, 32, 40}) {
      SCOPED_TRACE(std::to_string(kilobytes) + " KiB of stack");
      ScratchDir here;
      std::ofstream(here.file("test_skin.bmp")) << earlier;
      Launch l = launch(Stdin::pty, here.path());
      l.stack_limit = kilobytes * 1024;
      l.environment = {let_crash_signals_through()};
      Running run = start_program(l);
      // A run that does not overflow this stack reaches its wait; a key
      // ends it.
      const int terminal = dup(run.input_fd);
      int status = -1;
      termios now;
      ASSERT_TRUE(wait_until([&] {
         return program_ended(&run, &status) || (tcgetattr(terminal, &now) == 0 && in_key_mode(now));
      }));
      if (run.pid > 0) {
         ASSERT_EQ(write(run.input_fd, "k", 1), 1);
         status = wait_program(&run, 30);
      }
      termios after;
      ASSERT_EQ(tcgetattr(terminal, &after), 0);
      close(terminal);
      ASSERT_NE(status, -1) << "the run did not end";
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
         continue;  // the run did not overflow this stack after all
      overflowed++;
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGSEGV);
      EXPECT_EQ(err(run), shutdown_line(SIGSEGV));
      EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
      EXPECT_TRUE(holds_exact_file(here, true));
   }
   EXPECT_GE(overflowed, 1) << "no stack was small enough to overflow";
}

// An X server that answers the connection and then sends garbage makes the
// display library abort while the graphics library starts: the run ends at
// once by that crash, with its line last and the terminal as it was.
TEST_F(SignalTest, AServerSendingGarbageEndsTheRunByTheCrash)
{
   FakeXServer garbage(xvfb->display());
   ASSERT_FALSE(garbage.display().empty()) << "the stand-in server did not start";
   for (int i = 0; i < 10; i++) {
      SCOPED_TRACE("run " + std::to_string(i));
      ScratchDir here;
      std::ofstream(here.file("test_skin.bmp")) << earlier;
      Launch l = launch(Stdin::pty, here.path());
      l.display = garbage.display();
      l.environment = {let_crash_signals_through()};
      Running run = start_program(l);
      termios after;
      const int status = wait_program(&run, &after, 10);
      ASSERT_NE(status, -1) << "the run did not end";
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << ", stderr: " << err(run);
      const int sig = WTERMSIG(status);
      EXPECT_NE(std::find(std::begin(crash_signals), std::end(crash_signals), sig),
                std::end(crash_signals))
          << strsignal(sig);
      const std::string said = err(run), line = shutdown_line(sig);
      EXPECT_TRUE(said.size() >= line.size() && said.compare(said.size() - line.size(), line.size(), line) == 0)
          << said;
      EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
      EXPECT_TRUE(holds_exact_file(here, true));
   }
   EXPECT_GE(garbage.connections(), 10);
}

}  // namespace
