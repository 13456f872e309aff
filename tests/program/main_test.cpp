// The whole program, run for real on a virtual X server of the test's own.
#include "support/cannot_run.h"
#include "support/program_fixture.h"
#include "run/quoting.h"
#include "support/screen_capture.h"

#include <gtest/gtest.h>

#include <chrono>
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

// A terminal that is standard input without being the run's controlling
// terminal (su -c, sudo -b or setsid at a terminal leave it so) is the
// keyboard all the same: a key there ends the wait, and Ctrl-C there ends
// the run as it does at its own terminal, the terminal restored either way.
TEST_F(ProgramTest, AtATerminalThatIsNotTheRunsOwnAKeyOrCtrlCEndsTheWait)
{
   const struct {
      const char *name;
      const char *typed;
      int signal;  // the run dies of it, or 0: it exits with 0
   } cases[] = {{"a key", "k", 0}, {"Ctrl-C", "\x03", SIGINT}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here;
      Running run = start_program(launch(Stdin::pty_not_controlling, here.path()));
      ASSERT_TRUE(in_key_mode(run));
      ASSERT_EQ(write(run.input_fd, c.typed, 1), 1);
      termios after;
      const int status = wait_program(&run, &after);
      EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
      if (c.signal) {
         ASSERT_TRUE(WIFSIGNALED(status)) << status;
         EXPECT_EQ(WTERMSIG(status), c.signal);
         EXPECT_EQ(err(run), "Shutting down Allegro due to signal #2\n");
      } else {
         ASSERT_TRUE(WIFEXITED(status)) << status;
         EXPECT_EQ(WEXITSTATUS(status), 0);
         EXPECT_EQ(err(run), "");
      }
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

// A key, or the end of the input, while the display has stopped answering:
// the return to text mode cannot be had, and the run ends within the same
// two seconds as any other end, with the display named as lost; the file
// was saved.
TEST_F(ProgramTest, AKeyOrTheEndOfInputOnAFrozenDisplayEndsTheRunWithinTheBound)
{
   for (bool key : {true, false}) {
      SCOPED_TRACE(key ? "a key" : "the end of the input");
      Xvfb server;
      ScratchDir here;
      Running run = start_program(launch(Stdin::held_pipe, here.path(), &server));
      ASSERT_TRUE(appears(here.file("test_skin.bmp")));
      sleep_ms(300);  // into the wait, the window's keyboard set up
      server.freeze();
      sleep_ms(200);
      const auto ended = std::chrono::steady_clock::now();
      if (key) {
         ASSERT_EQ(write(run.input_fd, "k", 1), 1);
      }
      close(run.input_fd);
      run.input_fd = -1;
      const int status = wait_program(&run, 30);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - ended;
      server.thaw();
      ASSERT_NE(status, -1) << "the run hung";
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 4);
      EXPECT_EQ(err(run), "test_skin: lost the display \"" + server.display() +
                              "\": it did not answer within 2 s\n");
      EXPECT_LT(took.count(), documented_bound + margin);
      EXPECT_TRUE(holds_exact_file(here));
   }
}

// An allocation that fails in the program's own code, each in turn, ends
// the run with the documented status and line, never an abort: the
// terminal is put back and the earlier file kept. The encoded file is held
// in memory here (no memory file can be made), so that its allocations are
// among them; without one the run saves the file all the same.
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
                       "TEST_SKIN_FAILED_MARK=" + mark, "TEST_SKIN_FAIL_MEMFD=1"};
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
TEST_F(ProgramTest, AWindowNeverShownEndsTheRunWithStatus2WithinTheBoundItNames)
{
   Xvfb server;
   NeverMappingWindowManager manager(server.display());
   ASSERT_TRUE(manager.ready());
   ScratchDir here, settings;
   std::ofstream(settings.file("allegro.cfg")) << "[graphics]\ngfx_card = XWIN\n";
   Launch l = launch(Stdin::pty, here.path(), &server);
   l.environment = {"ALLEGRO=" + settings.path()};
   const auto started = std::chrono::steady_clock::now();
   Running run = start_program(l);
   termios after;
   const int status = wait_program(&run, &after, 60);
   const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
   ASSERT_NE(status, -1) << "the run hung";
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 2);
   EXPECT_EQ(err(run), "test_skin: cannot set a 640x480 256-colour graphics mode: the display did "
                       "not show its window within 10 s\n");
   // The bound is what the line says, the end included.
   EXPECT_LT(took.count(), 10 + margin);
   EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
   EXPECT_TRUE(here.entries().empty());
}

// When the file cannot be written, the line says so at once, while the
// template is still shown; the run still waits for the key, then ends with
// status 3.
// A file saved whole under its name whose directory then cannot be flushed
// to disk is saved: one warning line says what is uncertain, the run goes
// on, and its status is 0; --check reads the file back and agrees.
TEST_F(ProgramTest, AFileWhoseDirectoryCannotBeFlushedIsToldAsSaved)
{
   for (bool check : {false, true}) {
      SCOPED_TRACE(check ? "with --check" : "a plain run");
      ScratchDir here;
      std::ofstream(here.file("test_skin.bmp")) << earlier;
      Launch l = launch(Stdin::held_pipe, here.path());
      if (check)
         l.command = {program_path(), "--check"};
      l.preload = built_file("libfailing_calls.so");
      l.environment = {"TEST_SKIN_FAIL_DIRECTORY_FSYNC=5"};
      Running run = start_program(l);
      const std::string warning = "test_skin: warning: test_skin.bmp is saved, but its directory "
                                  "could not be flushed to disk (Input/output error): a crash now "
                                  "may bring back the earlier file\n";
      ASSERT_TRUE(file_says(run.err_file, warning)) << err(run);
      const int status = press_until_ended(&run, xvfb->display(), "space");
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(err(run), warning);
      EXPECT_EQ(out(run), check ? "test_skin.bmp and the screen agree: all 307200 pixels, on a "
                                  "24-bit TrueColor screen\n"
                                : "");
      EXPECT_TRUE(holds_exact_file(here));
   }
}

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

// Where no /proc is mounted (a build chroot, a container without it), the
// run saves the exact file all the same, and nothing is said: not the
// library's search for the program's name, which would run ps there.
TEST_F(ProgramTest, WithoutProcTheRunSavesAndSaysNothing)
{
#ifdef __SANITIZE_ADDRESS__
   GTEST_SKIP() << "AddressSanitizer's own start needs /proc";
#endif
   if (const std::string why = mount_namespace_refusal(); !why.empty())
      CANNOT_RUN_HERE("/proc cannot be hidden in a mount namespace of the test's own: " << why);
   Launch l = launch(Stdin::dev_null);
   l.command = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                "mount -t tmpfs none /proc && exec \"$0\"", program_path()};
   Running run = start_program(l);
   const int status = wait_program(&run);
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 0);
   EXPECT_EQ(err(run), "");
   EXPECT_TRUE(holds_exact_file(dir));
}

// On a file system that refuses to set permission bits (bindfs
// --chmod-deny), an earlier file with the bits a new file gets anyway is
// replaced with nothing said; a private one too, with one warning line
// that its privacy could not be kept, and status 0.
TEST_F(ProgramTest, AFileSystemThatRefusesToSetModesFailsNoSave)
{
   for (mode_t earlier_mode : {0644, 0600}) {
      SCOPED_TRACE(earlier_mode == 0600 ? "a private earlier file" : "an earlier file with a new one's bits");
      ChmodRefusingMount disk;
      if (!disk.mounted())
         CANNOT_RUN_HERE("no bindfs mount can be made here: " << disk.why_not());
      std::ofstream(disk.source("test_skin.bmp")) << earlier;
      ASSERT_EQ(chmod(disk.source("test_skin.bmp").c_str(), earlier_mode), 0);
      Launch l = launch(Stdin::dev_null, disk.path());
      Running run = start_program(l);
      const int status = wait_program(&run);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(err(run), earlier_mode == 0600
                              ? "test_skin: warning: test_skin.bmp is saved, but without the earlier "
                                "file's permissions, which its file system would not set (Operation "
                                "not permitted)\n"
                              : "");
      EXPECT_EQ(read_file(disk.file("test_skin.bmp")), *expected);
   }
}

// In a working directory removed before the save, the reason is that the
// directory is gone.
TEST_F(ProgramTest, InARemovedWorkingDirectoryTheReasonIsThatItIsGone)
{
   Launch l = launch(Stdin::dev_null);
   l.command = {"sh", "-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\"", program_path()};
   Running run = start_program(l);
   const int status = wait_program(&run);
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 3);
   EXPECT_EQ(err(run), "test_skin: cannot write test_skin.bmp: No such file or directory\n");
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
