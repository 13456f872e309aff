// The whole program, run for real on a virtual X server of the test's own.
#include "program_fixture.h"
#include "quoting.h"
#include "screen_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST_F(ProgramTest, AKeyInTheWindowEndsARunThatSavedTheExactFile)
{
   write_earlier_file();
   Running run = start_program(launch());
   // Modifier keys on their own are no keystroke.
   ASSERT_TRUE(appears(bmp_path()));
   for (const char *modifier : {"shift", "ctrl", "alt", "super", "shift", "ctrl"}) {
      xdotool(xvfb->display(), {"key", modifier});
      usleep(100000);
   }
   int status;
   ASSERT_FALSE(program_ended(&run, &status)) << "a modifier key ended the run: " << status;
   status = press_until_ended(&run, xvfb->display(), "space");
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 0) << err(run);
   EXPECT_EQ(out(run), "");
   EXPECT_EQ(err(run), "");
   EXPECT_TRUE(read_file(bmp_path()) == *expected) << "the saved file differs";
   EXPECT_EQ(dir.entries(), std::vector<std::string>({"test_skin.bmp"}));
}

// A script's input that has ended can deliver no keystroke: the run ends.
TEST_F(ProgramTest, EndedStandardInputEndsTheWaitAtOnce)
{
   const struct {
      const char *name;
      Stdin input;
   } cases[] = {
       {"/dev/null", Stdin::dev_null},
       {"a pipe closed after one byte", Stdin::one_byte_pipe},
       {"a closed standard input", Stdin::closed},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here;
      Running run = start_program(launch(c.input, here.path()));
      const int status = wait_program(&run);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(read_file(run.out_file), "");
      EXPECT_EQ(read_file(run.err_file), "");
      EXPECT_TRUE(read_file(here.file("test_skin.bmp")) == *expected);
   }
}

// An input that ends part-way through the wait ends it too.
TEST_F(ProgramTest, AnInputThatEndsDuringTheWaitEndsIt)
{
   Running run = start_program(launch(Stdin::held_pipe));
   ASSERT_TRUE(appears(bmp_path()));
   usleep(300000);
   int status;
   ASSERT_FALSE(program_ended(&run, &status)) << "ended while its input was open";
   close(run.input_fd);
   run.input_fd = -1;
   status = wait_program(&run);
   ASSERT_NE(status, -1) << "the run hung";
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 0);
   EXPECT_EQ(err(run), "");
   EXPECT_TRUE(holds_exact_file(dir));
}

// Keys typed before the wait, however many, are discarded: the run waits
// for one new key, then ends with the terminal as it was.
TEST_F(ProgramTest, AKeyAtTheTerminalEndsTheRunWithTheTerminalRestored)
{
   std::string lines;
   for (int i = 0; lines.size() < 10 * 1024; i++)
      lines += "typed ahead " + std::to_string(i) + "\n";
   const struct {
      const char *name;
      std::string typed_ahead;
   } cases[] = {{"nothing typed ahead", ""}, {"10 KB of lines typed ahead", lines}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here;
      Launch l = launch(Stdin::pty, here.path());
      l.typed_ahead = c.typed_ahead;
      Running run = start_program(l);
      ASSERT_TRUE(in_key_mode(run));
      usleep(300000);
      int status;
      ASSERT_FALSE(program_ended(&run, &status)) << "ended on typed-ahead input";
      ASSERT_EQ(write(run.input_fd, "\x1b[B", 3), 3);
      termios after;
      status = wait_program(&run, &after);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
      EXPECT_EQ(err(run), "");
      EXPECT_TRUE(holds_exact_file(here));
   }
}

// An input that never ends is discarded up to a bound; its next byte is
// the new keystroke, and a termination signal still ends the run.
TEST_F(ProgramTest, AnEndlessInputEndsTheWaitPromptly)
{
   const struct {
      const char *name;
      int sig;  // sent at once, or 0
   } cases[] = {{"/dev/zero", 0}, {"/dev/zero and SIGTERM", SIGTERM}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here;
      Running run = start_program(launch(Stdin::endless, here.path()));
      if (c.sig) {
         ASSERT_TRUE(appears(here.file("test_skin.bmp")));
         kill(run.pid, c.sig);
      }
      const int status = wait_program(&run, 30);
      ASSERT_NE(status, -1) << "the run hung";
      if (c.sig) {
         ASSERT_TRUE(WIFSIGNALED(status)) << status;
         EXPECT_EQ(WTERMSIG(status), c.sig);
      } else {
         ASSERT_TRUE(WIFEXITED(status)) << status;
         EXPECT_EQ(WEXITSTATUS(status), 0);
         EXPECT_EQ(err(run), "");
      }
      EXPECT_TRUE(holds_exact_file(here));
   }
}

// A screen that cannot show the template as saved: the run says so and goes
// on as usual; the file is exact.
TEST_F(ProgramTest, AScreenThatShowsTheTemplateWronglyIsNamedInAWarning)
{
   const struct {
      const char *screen;
      const char *warning;
      std::vector<std::string> options = {};
   } cases[] = {
       {"1024x768x15", "test_skin: warning: this 15-bit screen shows the template in wrong "
                       "colours; test_skin.bmp is not affected\n"},
       {"320x240x24", "test_skin: warning: this 320x240 screen shows only part of the 640x480 "
                      "template; test_skin.bmp is not affected\n"},
       {"640x480x24", ""},
       {"1024x768x16", ""},
       {"1024x768x8", ""},
       {"1024x768x30", ""},
       // 8-bit visuals with no palette to set: StaticGray and TrueColor.
       {"1024x768x8", "test_skin: warning: this 8-bit StaticGray screen cannot show the "
                      "template's palette; test_skin.bmp is not affected\n", {"-cc", "0"}},
       {"1024x768x8", "test_skin: warning: this 8-bit TrueColor screen cannot show the "
                      "template's palette; test_skin.bmp is not affected\n", {"-cc", "4"}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.screen) + " " + testing::PrintToString(c.options));
      Xvfb server(c.screen, "", c.options);
      ScratchDir here;
      Running run = start_program(launch(Stdin::dev_null, here.path(), &server));
      const int status = wait_program(&run);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(err(run), c.warning);
      EXPECT_TRUE(holds_exact_file(here));
   }
}

// Ctrl-C at the terminal and in the window, and SIGINT sent from outside,
// all end the run by SIGINT after handing back terminal and display.
TEST_F(ProgramTest, AnInterruptDuringTheWaitKillsTheRunCleanly)
{
   const struct {
      const char *name;
      const char *typed;        // at the terminal, or nullptr
      const char *window_keys;  // sent to the window, or nullptr; neither: SIGINT sent
   } cases[] = {
       {"Ctrl-C at the terminal", "\x03", nullptr},
       {"SIGINT sent", nullptr, nullptr},
       {"Ctrl-C in the window", nullptr, "ctrl+c"},
       {"Ctrl-Break in the window", nullptr, "ctrl+Pause"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here;
      Running run = start_program(launch(Stdin::pty, here.path()));
      ASSERT_TRUE(in_key_mode(run));
      const int terminal = dup(run.input_fd);
      int status;
      if (c.window_keys) {
         // Key mode at the terminal comes after the window's keyboard is
         // up, so the modifier cannot reach the window before it.
         status = press_until_ended(&run, xvfb->display(), c.window_keys);
      } else {
         if (c.typed)
            ASSERT_EQ(write(run.input_fd, c.typed, strlen(c.typed)), ssize_t(strlen(c.typed)));
         else
            kill(run.pid, SIGINT);
         status = wait_program(&run);
      }
      termios settings;
      ASSERT_EQ(tcgetattr(terminal, &settings), 0);
      close(terminal);
      EXPECT_TRUE(same_settings(settings, run.initial_settings)) << "terminal not restored";
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGINT);
      EXPECT_EQ(read_file(run.err_file), "Shutting down Allegro due to signal #2\n");
   }
}

// The library's own handler aborted now and then when a signal landed while
// it held the display lock; every interrupt must end the same clean way.
TEST_F(ProgramTest, AHundredInterruptsInARowAllEndCleanly)
{
   int clean = 0;
   for (int i = 0; i < 100; i++) {
      ScratchDir here;
      Running run = start_program(launch(Stdin::pty, here.path()));
      ASSERT_TRUE(in_key_mode(run)) << "run " << i;
      if (i % 2 == 0)
         ASSERT_EQ(write(run.input_fd, "\x03", 1), 1);
      else
         kill(run.pid, SIGINT);
      termios settings;
      const int status = wait_program(&run, &settings);
      const bool ok = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT &&
                      read_file(run.err_file) == "Shutting down Allegro due to signal #2\n" &&
                      same_settings(settings, run.initial_settings);
      EXPECT_TRUE(ok) << "run " << i << ": status " << status << ", stderr \""
                      << read_file(run.err_file) << "\"";
      clean += ok;
   }
   EXPECT_EQ(clean, 100);
}

// When the library cannot start: its message, a line that says why (and
// what to do instead when the display is to blame), and status 1.
TEST_F(ProgramTest, WhenTheLibraryCannotStartTheHintSaysWhy)
{
   // The path quoted for the shell as quoting_test shows it is.
   const std::string use_xvfb = "; to run without a display, use a virtual X server: xvfb-run -a " +
                                shell_quoted(program_path().c_str()) + "\n";
   ScratchDir auth;
   ASSERT_TRUE(authorization_file(auth.file("cookie")));
   Xvfb guarded("1024x768x24", auth.file("cookie"));
   ASSERT_FALSE(guarded.display().empty());
   const std::string refusal = "Authorization required, but no authorization protocol specified\n";
   const struct {
      const char *name;
      std::string display;
      const char *configuration;  // the library's, or nullptr
      std::string why;
      std::string before = "";  // what the X server's library said before it
      const char *failing = nullptr;  // a call made to fail (see failing_calls.cpp)
   } cases[] = {
       // The server's reason is said once, by the connection that failed.
       {"a display that refuses the connection", guarded.display(), nullptr,
        "test_skin: the display \"" + guarded.display() +
            "\" refused the connection, for the reason its X server gave above\n",
        refusal},
       {"no DISPLAY", "", nullptr, "test_skin: DISPLAY is not set and no console can be used" + use_xvfb},
       {"no such display", ":999", nullptr, "test_skin: the display \":999\" could not be opened" + use_xvfb},
       {"no such screen", xvfb->display() + ".1", nullptr,
        "test_skin: the display \"" + xvfb->display() + ".1\" has no screen 1\n"},
       {"a configuration naming no system", xvfb->display(), "[system]\nsystem = XXXX\n",
        "test_skin: the display \"" + xvfb->display() +
            "\" can be opened, yet the graphics library could not start: check its "
            "configuration (FILES in test_skin(1))\n"},
       // The connection's own descriptor is the one too many, after the
       // program's pipes were made.
       {"no descriptor left for the display's connection", xvfb->display(), nullptr,
        "test_skin: the graphics library could not start: Too many open files\n", "",
        "TEST_SKIN_FAIL_SOCKET=1"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here, settings;
      Launch l = launch(Stdin::dev_null, here.path());
      l.display = c.display;
      if (c.configuration) {
         std::ofstream(settings.file("allegro.cfg")) << c.configuration;
         l.environment = {"ALLEGRO=" + settings.path()};
      }
      l.environment.push_back("XAUTHORITY=" + here.file("no-cookies"));
      if (c.failing) {
         l.preload = built_file("libfailing_calls.so");
         l.environment.push_back(c.failing);
      }
      Running run = start_program(l);
      const int status = wait_program(&run);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_EQ(out(run), "Fatal error: unable to activate the Allegro system\n");
      const std::string said = err(run);
      // Xlib may follow the server's reason with an empty line.
      EXPECT_TRUE(said == c.before + c.why || said == c.before + "\n" + c.why) << said;
      EXPECT_TRUE(here.entries().empty());
   }
}

// With too few file descriptors, from the fewest the program starts with
// upwards, the run either works or names the real cause: never the display.
TEST_F(ProgramTest, TooFewFileDescriptorsAreNamedAsTheCause)
{
   bool worked = false;
   // With fewer than four, the dynamic loader cannot open the program's
   // libraries, and it never starts.
   for (long limit = 4; limit <= 16 && !worked; limit++) {
      SCOPED_TRACE("at most " + std::to_string(limit) + " descriptors");
      ScratchDir here;
      Launch l = launch(Stdin::dev_null, here.path());
      l.descriptor_limit = limit;
      // The leak checker needs descriptors of its own at the exit.
      l.environment = {sanitizer_options("ASAN_OPTIONS", "detect_leaks=0")};
      Running run = start_program(l);
      const int status = wait_program(&run);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      worked = WEXITSTATUS(status) == 0;
      if (worked) {
         EXPECT_EQ(err(run), "");
         EXPECT_TRUE(holds_exact_file(here));
         break;
      }
      const std::string said = err(run);
      EXPECT_NE(said.find(": Too many open files\n"), std::string::npos) << said;
      EXPECT_EQ(said.find("display"), std::string::npos) << said;
      EXPECT_EQ(said.find('\n'), said.size() - 1) << "more than one line: " << said;
      switch (WEXITSTATUS(status)) {
      case 1:  // before the library started, or while it started
         EXPECT_TRUE(out(run).empty() || out(run) == "Fatal error: unable to activate the Allegro system\n")
             << out(run);
         EXPECT_TRUE(here.entries().empty());
         break;
      case 3:  // the file could not be opened
         EXPECT_EQ(said, "test_skin: cannot write test_skin.bmp: Too many open files\n");
         EXPECT_TRUE(here.entries().empty());
         break;
      default:
         ADD_FAILURE() << "status " << WEXITSTATUS(status);
      }
   }
   EXPECT_TRUE(worked) << "no limit up to 16 let the run work";
}

// A BMP writer that fails leaves the earlier file and ends the run with
// status 3, said at once.
TEST_F(ProgramTest, AFailingWriterEndsTheRunWithStatus3)
{
   write_earlier_file();
   Launch l = launch(Stdin::held_pipe);
   l.command = {built_file("test_skin_failing_resources")};
   l.environment = {"TEST_SKIN_FAIL_WRITER=1"};
   Running run = start_program(l);
   const std::string line = "test_skin: cannot write test_skin.bmp: the library's BMP writer failed\n";
   ASSERT_TRUE(file_says(run.err_file, line)) << err(run);
   const int status = press_until_ended(&run, xvfb->display(), "space");
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 3);
   EXPECT_EQ(read_file(bmp_path()), earlier);
   EXPECT_EQ(dir.entries(), std::vector<std::string>{"test_skin.bmp"});
}

// When no more threads can be made, from each thread the run makes on, the
// run either works (the save runs without a thread of its own) or names the
// cause.
TEST_F(ProgramTest, RunningOutOfThreadsIsNamedAsTheCause)
{
   int failed = 0;
   for (int n = 1; n <= 20; n++) {
      SCOPED_TRACE("no threads from the " + std::to_string(n) + "th on");
      ScratchDir here;
      Launch l = launch(Stdin::dev_null, here.path());
      l.command = {built_file("test_skin_failing_resources")};
      const std::string mark = here.file("failed");
      l.environment = {"TEST_SKIN_FAIL_THREADS=" + std::to_string(n), "TEST_SKIN_FAILED_MARK=" + mark};
      Running run = start_program(l);
      const int status = wait_program(&run);
      ASSERT_TRUE(WIFEXITED(status)) << "status " << status << ", stderr: " << err(run);
      const bool made_to_fail = unlink(mark.c_str()) == 0;
      if (WEXITSTATUS(status) == 0) {
         EXPECT_EQ(err(run), "");
         EXPECT_TRUE(holds_exact_file(here));
         if (!made_to_fail)
            break;  // the run made fewer threads than n
         continue;
      }
      failed++;
      EXPECT_EQ(WEXITSTATUS(status), 1);
      const std::string said = err(run);
      EXPECT_NE(said.find(" thread: Resource temporarily unavailable\n"), std::string::npos) << said;
      EXPECT_EQ(said.find("display"), std::string::npos) << said;
      EXPECT_TRUE(here.entries().empty());
   }
   EXPECT_GE(failed, 1) << "no thread was made to fail";
}

// An allocation that fails in the program's own code, each in turn, ends
// the run with the documented status and line, never an abort: the
// terminal is put back and the earlier file kept.
TEST_F(ProgramTest, AFailedAllocationEndsTheRunWithItsStatusNeverAnAbort)
{
   int failed = 0;
   for (int n = 1; n <= 50; n++) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
      ScratchDir here;
      std::ofstream(here.file("test_skin.bmp")) << earlier;
      Launch l = launch(Stdin::pty, here.path());
      l.command = {built_file("test_skin_failing_resources")};
      const std::string mark = here.file("failed");
      l.environment = {"TEST_SKIN_FAIL_ALLOCATION=" + std::to_string(n),
                       "TEST_SKIN_FAILED_MARK=" + mark};
      Running run = start_program(l);
      ASSERT_TRUE(in_key_mode(run));
      ASSERT_EQ(write(run.input_fd, "k", 1), 1);
      termios after;
      const int status = wait_program(&run, &after);
      ASSERT_TRUE(WIFEXITED(status)) << "status " << status << ", stderr: " << err(run);
      EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
      if (access(mark.c_str(), F_OK) != 0) {
         // The run made fewer allocations than n: it must have worked.
         EXPECT_EQ(WEXITSTATUS(status), 0);
         EXPECT_TRUE(read_file(here.file("test_skin.bmp")) == *expected);
         break;
      }
      failed++;
      unlink(mark.c_str());
      const int code = WEXITSTATUS(status);
      const std::string said = err(run);
      EXPECT_TRUE(code == 2 || code == 3) << code;
      if (code == 3) {
         EXPECT_EQ(said, "test_skin: cannot write test_skin.bmp: Cannot allocate memory\n");
      } else {
         EXPECT_NE(said.find(": Cannot allocate memory\n"), std::string::npos) << said;
      }
      EXPECT_EQ(read_file(here.file("test_skin.bmp")), earlier);
      EXPECT_EQ(here.entries(), std::vector<std::string>{"test_skin.bmp"});
   }
   EXPECT_GE(failed, 1) << "no allocation was made to fail";
}

// The library's configuration, in any of the places it is read from, can
// name a graphics driver that cannot run here: no mode, status 2, nothing
// written, the terminal as it was.
TEST_F(ProgramTest, WithoutAGraphicsModeTheRunEndsWithStatus2)
{
   const struct {
      const char *name;
      const char *file;        // in the settings directory
      const char *variable;    // set to the settings directory, or nullptr
      bool program_beside;     // run a copy of the program from there
   } cases[] = {
       {"in the directory named by ALLEGRO", "allegro.cfg", "ALLEGRO", false},
       {"beside the program", "allegro.cfg", nullptr, true},
       {"~/allegro.cfg", "allegro.cfg", "HOME", false},
       {"~/.allegrorc", ".allegrorc", "HOME", false},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here, settings;
      std::ofstream(settings.file(c.file)) << "[graphics]\ngfx_card = DGA2\n";
      Launch l = launch(Stdin::pty, here.path());
      if (c.variable)
         l.environment = {std::string(c.variable) + "=" + settings.path()};
      if (c.program_beside) {
         const std::string copy = settings.file("test_skin");
         ASSERT_EQ(run_command({"cp", program_path(), copy}, ""), 0);
         l.command = {copy};
      }
      Running run = start_program(l);
      termios after;
      const int status = wait_program(&run, &after);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 2);
      EXPECT_EQ(err(run), "test_skin: cannot set a 640x480 256-colour graphics mode: "
                          "DGA extension is not supported\n");
      EXPECT_EQ(out(run), "");
      EXPECT_TRUE(here.entries().empty());
      EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
   }
}

// A window manager that never shows the window would keep the library
// waiting for ever: the mode set is bounded, and the run ends with status 2,
// its line, the terminal as it was and nothing written.
TEST_F(ProgramTest, AWindowNeverShownEndsTheRunWithStatus2)
{
   Xvfb server;
   NeverMappingWindowManager manager(server.display());
   ASSERT_TRUE(manager.ready());
   ScratchDir here, settings;
   std::ofstream(settings.file("allegro.cfg")) << "[graphics]\ngfx_card = XWIN\n";
   Launch l = launch(Stdin::pty, here.path(), &server);
   l.environment = {"ALLEGRO=" + settings.path()};
   Running run = start_program(l);
   termios after;
   const int status = wait_program(&run, &after, 60);
   ASSERT_NE(status, -1) << "the run hung";
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 2);
   EXPECT_EQ(err(run), "test_skin: cannot set a 640x480 256-colour graphics mode: the display did "
                       "not show its window within 10 s\n");
   EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
   EXPECT_TRUE(here.entries().empty());
}

// When the file cannot be written, the line says so at once, while the
// template is still shown; the run still waits for the key, then ends with
// status 3.
TEST_F(ProgramTest, AFileThatCannotBeWrittenIsReportedAtOnce)
{
   const struct {
      const char *name;
      bool directory;
      long size_limit;
      const char *reason;
   } cases[] = {
       {"a directory in the way", true, -1, "Is a directory"},
       {"a file-size limit", false, 100000, "File too large"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here;
      const std::string bmp = here.file("test_skin.bmp");
      if (c.directory)
         ASSERT_EQ(mkdir(bmp.c_str(), 0755), 0);
      else
         std::ofstream(bmp) << earlier;

      Launch l = launch(Stdin::held_pipe, here.path());
      l.file_size_limit = c.size_limit;
      Running run = start_program(l);
      const std::string line = std::string("test_skin: cannot write test_skin.bmp: ") + c.reason + "\n";
      ASSERT_TRUE(file_says(run.err_file, line)) << err(run);
      usleep(200000);
      int status;
      ASSERT_FALSE(program_ended(&run, &status)) << "ended before the key: " << status;
      status = press_until_ended(&run, xvfb->display(), "space");
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 3);
      EXPECT_EQ(err(run), line);
      EXPECT_EQ(out(run), "");
      struct stat st;
      ASSERT_EQ(stat(bmp.c_str(), &st), 0);
      if (c.directory)
         EXPECT_TRUE(S_ISDIR(st.st_mode));
      else
         EXPECT_EQ(read_file(bmp), earlier);
      EXPECT_EQ(here.entries(), std::vector<std::string>({"test_skin.bmp"}));
   }
}

// An end while the new file is being flushed to disk, held there by a
// preloaded library, whether the flush would return soon or only after the
// end: a signal or the loss of the display leaves the earlier file exactly
// as it was and no temporary file, every time.
TEST_F(ProgramTest, AnEndWhileTheFileIsFlushedKeepsTheEarlierFile)
{
   const struct {
      const char *name;
      int sig;  // sent; 0: the display is lost instead
      int flush_ms;
   } cases[] = {
       {"SIGTERM, a short flush", SIGTERM, 300}, {"SIGTERM, a flush that outlasts the end", SIGTERM, 3000},
       {"SIGHUP, a short flush", SIGHUP, 300},
       {"the display lost, a short flush", 0, 300},
       {"the display lost, a flush that outlasts the end", 0, 3000},
   };
   for (const auto &c : cases) {
      for (int i = 0; i < 3; i++) {
         SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(i));
         Xvfb server;
         ScratchDir here, marks;
         std::ofstream(here.file("test_skin.bmp")) << earlier;
         Launch l = launch(Stdin::pty, here.path(), &server);
         l.preload = built_file("libslow_fsync.so");
         const std::string flushing = marks.file("flushing");
         l.environment = {"TEST_SKIN_FSYNC_MARK=" + flushing,
                          "TEST_SKIN_FSYNC_MS=" + std::to_string(c.flush_ms)};
         Running run = start_program(l);
         ASSERT_TRUE(appears(flushing));
         if (c.sig)
            kill(run.pid, c.sig);
         else
            server.kill_now();
         termios after;
         const int status = wait_program(&run, &after, 30);
         ASSERT_NE(status, -1) << "the run hung";
         if (c.sig) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.sig);
            EXPECT_EQ(err(run), "Shutting down Allegro due to signal #" + std::to_string(c.sig) + "\n");
         } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 4);
            EXPECT_EQ(err(run), "test_skin: lost the display \"" + server.display() +
                                    "\": the X server closed the connection\n");
         }
         EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
         EXPECT_EQ(here.entries(), std::vector<std::string>{"test_skin.bmp"});
         EXPECT_EQ(read_file(here.file("test_skin.bmp")), earlier);
      }
   }
}

// When the earlier file cannot be looked at (a failing disk, say), the save
// fails rather than take it for no file: a private file is never replaced
// by one others may read.
TEST_F(ProgramTest, AnEarlierFileThatCannotBeLookedAtIsKept)
{
   ScratchDir here;
   const std::string bmp = here.file("test_skin.bmp");
   std::ofstream(bmp) << earlier;
   ASSERT_EQ(chmod(bmp.c_str(), 0600), 0);
   Launch l = launch(Stdin::dev_null, here.path());
   l.preload = built_file("libfailing_calls.so");
   l.environment = {"TEST_SKIN_FAIL_STAT=5"};  // EIO
   Running run = start_program(l);
   const int status = wait_program(&run);
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 3);
   EXPECT_EQ(err(run), "test_skin: cannot write test_skin.bmp: Input/output error\n");
   EXPECT_EQ(read_file(bmp), earlier);
   struct stat st;
   ASSERT_EQ(lstat(bmp.c_str(), &st), 0);
   EXPECT_EQ(st.st_mode & 07777, 0600u);
   EXPECT_EQ(here.entries(), std::vector<std::string>{"test_skin.bmp"});
}

// At a terminal the line starts at the beginning of a line, even after
// keys were echoed there before the wait, and the wait goes on.
TEST_F(ProgramTest, AtATerminalTheFailedSaveIsToldOnALineOfItsOwn)
{
   ASSERT_EQ(mkdir(bmp_path().c_str(), 0755), 0);
   Launch l = launch(Stdin::pty);
   l.stderr_on_terminal = true;
   l.typed_ahead = "abc";
   Running run = start_program(l);
   ASSERT_TRUE(in_key_mode(run));
   std::string shown;
   const std::string line = "\rtest_skin: cannot write test_skin.bmp: Is a directory\r\n";
   for (int i = 0; i < 600 && shown.find(line) == std::string::npos; i++) {
      char buffer[256];
      struct pollfd p = {run.input_fd, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
         const ssize_t n = read(run.input_fd, buffer, sizeof buffer);
         if (n > 0)
            shown.append(buffer, size_t(n));
      }
   }
   EXPECT_NE(shown.find(line), std::string::npos) << testing::PrintToString(shown);
   int status;
   ASSERT_FALSE(program_ended(&run, &status)) << "ended before the key: " << status;
   ASSERT_EQ(write(run.input_fd, "k", 1), 1);
   status = wait_program(&run);
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 3);
}

// A standard input that cannot be read (nohup makes a terminal's so, and a
// descriptor opened for writing is so) is no keyboard: the run saves the
// file and goes on waiting for the window's key, leaving the terminal as
// it was.
TEST_F(ProgramTest, AnUnreadableStandardInputLeavesTheWaitToTheWindow)
{
   const struct {
      const char *name;
      Stdin input;
      std::vector<std::string> command;
   } cases[] = {
       {"nohup at a terminal", Stdin::pty, {"nohup", program_path()}},
       {"a write-only standard input", Stdin::write_only, {}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      Xvfb server;
      ScratchDir here;
      Launch l = launch(c.input, here.path(), &server);
      l.command = c.command;
      Running run = start_program(l);
      const int terminal = c.input == Stdin::pty ? dup(run.input_fd) : -1;
      ASSERT_TRUE(appears(here.file("test_skin.bmp")));
      usleep(500000);
      int status;
      ASSERT_FALSE(program_ended(&run, &status)) << "the wait ended by itself: " << status;
      status = press_until_ended(&run, server.display(), "space");
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(read_file(here.file("test_skin.bmp")), *expected);
      if (terminal >= 0) {
         termios after;
         ASSERT_EQ(tcgetattr(terminal, &after), 0);
         close(terminal);
         EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal changed";
      }
   }
}

// Headless at a terminal, make run's one line says that a key there ends
// the run, and one does.
TEST_F(ProgramTest, HeadlessMakeRunSaysAKeyEndsIt)
{
   Launch l = launch(Stdin::pty);
   l.command = {"env", "-u", "DISPLAY", source_dir() + "/scripts/run", program_path()};
   Running run = start_program(l);
   ASSERT_TRUE(in_key_mode(run));
   EXPECT_EQ(out(run), "make run: DISPLAY is not set; running test_skin on a virtual X server "
                       "(Xvfb); a key or Ctrl-C here ends it\n");
   ASSERT_EQ(write(run.input_fd, "k", 1), 1);
   termios after;
   const int status = wait_program(&run, &after);
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 0);
   EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
   EXPECT_TRUE(holds_exact_file(dir));
}

// --help and --version answer on standard output and any other argument is
// refused, with no display needed and none connected to, the terminal left
// alone and no file touched.
TEST_F(ProgramTest, TheCommandLineOnlyAnswers)
{
   const std::string version = read_file(source_dir() + "/VERSION");
   // The usage line names every option.
   const std::string usage = "Usage: test_skin [--check | --help | -h | --version]\n";
   const struct {
      std::vector<std::string> arguments;
      int status;
      std::string out_begins, out_ends, err;
   } cases[] = {
       {{"--help"}, 0, usage, "\nSee test_skin(1).\n", ""},
       {{"-h"}, 0, usage, "\nSee test_skin(1).\n", ""},
       {{"--version"}, 0, "test_skin " + version, "", ""},
       {{"--version", "--help"}, 0, usage, "", ""},
       {{"-x"}, 64, "", "", "test_skin: unknown argument '-x'\nTry 'test_skin --help'.\n"},
       {{"--help", "foo bar"}, 64, "", "",
        "test_skin: unknown argument 'foo bar'\nTry 'test_skin --help'.\n"},
       // --check goes alone.
       {{"--check", "--help"}, 64, "", "",
        "test_skin: --check goes alone, not with '--help'\nTry 'test_skin --help'.\n"},
       {{"--version", "--check"}, 64, "", "",
        "test_skin: --check goes alone, not with '--version'\nTry 'test_skin --help'.\n"},
       // Shown as the standard tools show one: escaped, and cut short.
       {{"\351\377\033[2J"}, 64, "", "",
        "test_skin: unknown argument '\\351\\377\\033[2J'\nTry 'test_skin --help'.\n"},
       {{std::string(100000, 'x')}, 64, "", "",
        "test_skin: unknown argument '" + std::string(60, 'x') + "...'\nTry 'test_skin --help'.\n"},
   };
   FakeXServer watched;
   ASSERT_FALSE(watched.display().empty());
   for (const auto &c : cases) {
      for (const std::string &display : {std::string(), watched.display()}) {
         SCOPED_TRACE(testing::PrintToString(c.arguments) + " with DISPLAY \"" + display + "\"");
         ScratchDir here;
         std::ofstream(here.file("test_skin.bmp")) << earlier;
         Launch l = launch(Stdin::pty, here.path());
         l.display = display;
         l.command = {program_path()};
         l.command.insert(l.command.end(), c.arguments.begin(), c.arguments.end());
         Running run = start_program(l);
         termios after;
         const int status = wait_program(&run, &after);
         ASSERT_TRUE(WIFEXITED(status)) << status;
         EXPECT_EQ(WEXITSTATUS(status), c.status);
         const std::string said = out(run);
         EXPECT_EQ(said.substr(0, c.out_begins.size()), c.out_begins);
         EXPECT_TRUE(said.size() >= c.out_ends.size() &&
                     said.compare(said.size() - c.out_ends.size(), c.out_ends.size(), c.out_ends) == 0)
             << said;
         EXPECT_EQ(err(run), c.err);
         EXPECT_EQ(read_file(here.file("test_skin.bmp")), earlier);
         EXPECT_EQ(here.entries(), std::vector<std::string>{"test_skin.bmp"});
         EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal changed";
      }
   }
   EXPECT_EQ(watched.connections(), 0) << "a display was connected to";
}

// The usage names the file, the ways the run ends and every exit status.
TEST_F(ProgramTest, TheUsageSaysWhatTheProgramDoes)
{
   Launch l = launch(Stdin::dev_null);
   l.command = {program_path(), "--help"};
   Running run = start_program(l);
   ASSERT_EQ(wait_program(&run), 0);
   const std::string usage = out(run);
   for (const char *words : {"test_skin.bmp", "keystroke", "Ctrl-C", "--check", "test_skin-diff.bmp",
                             "0 done", "1 the program", "2 no 640x480", "3 test_skin.bmp",
                             "4 the display", "5 with --check", "6 with --check",
                             "64 a wrong argument", "74 this"})
      EXPECT_NE(usage.find(words), std::string::npos) << words << " not in:\n" << usage;
}

// An answer that cannot be written is a failure, said on standard error.
// A reader that has gone ends the program as it ends the standard tools:
// by SIGPIPE, silently, unless SIGPIPE was ignored when it started.
TEST_F(ProgramTest, AnAnswerThatCannotBeWrittenFails)
{
   const struct {
      const char *name;
      bool full;            // standard output /dev/full; else a pipe whose reader has gone
      int ignored_signal;
      int sig;              // it dies of, or 0
      std::string err;
   } cases[] = {
       {"a full device", true, 0, 0,
        "test_skin: cannot write to standard output: No space left on device\n"},
       {"a reader that has gone", false, 0, SIGPIPE, ""},
       {"a reader that has gone, SIGPIPE ignored", false, SIGPIPE, 0,
        "test_skin: cannot write to standard output: Broken pipe\n"},
   };
   for (const auto &c : cases) {
      for (const char *option : {"--help", "--version"}) {
         SCOPED_TRACE(std::string(c.name) + ", " + option);
         ScratchDir here;
         Launch l = launch(Stdin::dev_null, here.path());
         if (c.full)
            l.command = {"sh", "-c", "exec \"$0\" \"$1\" >/dev/full", program_path(), option};
         else
            l.command = {program_path(), option};
         l.stdout_reader_gone = !c.full;
         l.ignored_signal = c.ignored_signal;
         Running run = start_program(l);
         const int status = wait_program(&run);
         if (c.sig) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.sig);
         } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 74);
         }
         EXPECT_EQ(err(run), c.err);
      }
   }
}

// Started from a path a shell would split, the program suggests a command
// that can be pasted as printed: run as printed, it saves the file.
TEST_F(ProgramTest, TheSuggestedCommandCanBePastedAsPrinted)
{
   ScratchDir home;
   const std::string dir = home.file("new user's (copy) dir");
   ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
   const std::string copy = dir + "/test_skin";
   ASSERT_EQ(run_command({"cp", program_path(), copy}, ""), 0);
   Launch l = launch(Stdin::dev_null, dir);
   l.display = "";
   l.command = {copy};
   Running run = start_program(l);
   ASSERT_TRUE(WIFEXITED(wait_program(&run)));
   const std::string said = err(run), lead = "use a virtual X server: ";
   const size_t at = said.find(lead);
   ASSERT_NE(at, std::string::npos) << said;
   const std::string command = said.substr(at + lead.size(), said.size() - at - lead.size() - 1);
   EXPECT_NE(command, "xvfb-run -a " + copy) << "the path is not quoted";

   ScratchDir there;
   Launch pasted = launch(Stdin::dev_null, there.path());
   pasted.display = "";
   pasted.command = {"sh", "-c", command + " </dev/null"};
   Running again = start_program(pasted);
   const int status = wait_program(&again);
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 0) << command << ": " << err(again);
   EXPECT_TRUE(holds_exact_file(there));
}

}  // namespace

namespace {

// On a true-colour screen the library's X driver converts the 8-bit frame
// (and the program gathers the ramp's palette updates into one); on an 8-bit
// screen the X server applies the palette itself. Either way the screen
// after the run shows exactly what the file holds.
TEST_F(ProgramTest, TheScreenShowsWhatTheFileSays)
{
   // The program, and copies of it with the X drivers' screen shortcuts
   // left out, each alone and both.
   const std::vector<std::string> programs = {
       program_path(), built_file("test_skin_without_direct_reads"),
       built_file("test_skin_without_held_updates"), built_file("test_skin_without_shortcuts")};
   for (const char *screen : {"1024x768x24", "1024x768x16", "1024x768x8"}) {
      Xvfb server(screen);
      for (const std::string &program : programs) {
         SCOPED_TRACE(std::string(screen) + " " + program.substr(program.rfind('/') + 1));
         ScratchDir here;
         Launch l = launch(Stdin::held_pipe, here.path(), &server);
         l.command = {program};
         Running run = start_program(l);
         ASSERT_TRUE(appears(here.file("test_skin.bmp")));
         const std::string file = read_file(here.file("test_skin.bmp"));
         ASSERT_TRUE(file == *expected);

         std::string first;
         EXPECT_EQ(shown_mismatches(server.display(), "root", file, &first), 0) << "first: " << first;

         const int status = press_until_ended(&run, server.display(), "Return");
         ASSERT_TRUE(WIFEXITED(status));
         EXPECT_EQ(WEXITSTATUS(status), 0);
      }
   }
}

TEST_F(ProgramTest, AnIndependentDecoderReadsTheFile)
{
   Running run = start_program(launch(Stdin::dev_null));
   ASSERT_TRUE(WIFEXITED(wait_program(&run)));
   const std::string file = bmp_path();

   const std::string info = command_output({"identify", "-verbose", file});
   for (const char *line : {"Geometry: 640x480+0+0", "Type: Palette", "Depth: 8-bit",
                            "Colormap entries: 256"})
      EXPECT_NE(info.find(line), std::string::npos) << line << " not in:\n" << info;

   const struct {
      int x, y;
      const char *colour;
   } points[] = {
       {0, 0, "srgb(255,255,255)"},     {639, 479, "srgb(255,255,255)"},  // frame
       {1, 1, "srgb(0,0,0)"},           {5, 1, "srgb(0,0,170)"},          // left stripes
       {330, 6, "srgb(0,170,0)"},       {330, 330, "srgb(0,170,170)"},    // right stripes
       {100, 100, "srgb(0,0,0)"},                                         // panel
       {352, 32, "srgb(85,255,85)"},    {357, 36, "srgb(255,85,85)"},     // grid, glyph A
       {352, 280, "srgb(0,0,0)"},       {500, 288, "srgb(56,113,113)"},   // strip
       {560, 280, "srgb(64,64,64)"},    {607, 273, "srgb(255,255,255)"},  // grey ramp
   };
   std::string format, want;
   for (const auto &p : points) {
      format += "%[pixel:p{" + std::to_string(p.x) + "," + std::to_string(p.y) + "}]\n";
      want += std::string(p.colour) + "\n";
   }
   EXPECT_EQ(command_output({"convert", file, "-format", format, "info:"}), want);
}

}  // namespace
