// The Windows program (make windows), run for real in Wine (make
// test-windows) on a virtual X server of the suite's own, with a Wine prefix
// of the suite's own, made once and removed with every Wine process at the
// end. Keys reach the window as X key events, as Wine hands them on.
// Wine cannot show what only a real Windows has: a full-screen mode, the
// console's own Ctrl-C and Ctrl-Break, the window's Ctrl-Break.
#include "support/cannot_run.h"
#include "support/expected_template.h"
#include "support/harness.h"
#include "support/program_fixture.h"
#include "support/screen_capture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The built program, as make test-windows names it, or why there is none.
std::string windows_program(std::string *why)
{
   const char *build = getenv("TEST_SKIN_WINDOWS_BUILD");
   if (!build || !*build) {
      *why = "no Windows build is given (make test-windows gives one)";
      return "";
   }
   const std::string exe = std::string(build) + "/test_skin.exe";
   struct stat st;
   if (stat(exe.c_str(), &st) != 0) {
      *why = exe + " is not built";
      return "";
   }
   if (run_command({"sh", "-c", "command -v wine"}, "") != 0) {
      *why = "Wine is not installed";
      return "";
   }
   return exe;
}

class WindowsTest : public testing::Test {
protected:
   // The suite's X server and Wine prefix, made once: a new prefix takes
   // Wine some seconds.
   static void SetUpTestSuite()
   {
      program = new std::string(windows_program(why = new std::string));
      if (program->empty())
         return;
      server = new Xvfb("1024x768x24");
      prefix = new ScratchDir;
      // Run from a plain path: the build's may hold what a Windows path
      // cannot ('*', say), which Wine cannot map.
      const std::string copy = prefix->file("test_skin.exe");
      if (run_command({"cp", *program, copy}, "") != 0) {
         *why = "cannot copy " + *program;
         return;
      }
      *program = copy;
      const std::vector<std::string> env = wine_environment();
      const std::string made = command_output(
          {"env", env[0], env[1], env[2], "sh", "-c", "wineboot -i >/dev/null 2>&1; wineserver -w; echo made"},
          server->display());
      if (made.find("made") == std::string::npos)
         *why = "Wine could not make a prefix";
   }
   static void TearDownTestSuite()
   {
      if (prefix) {
         const std::vector<std::string> env = wine_environment();
         run_command({"env", env[0], "wineserver", "-k"}, "");
         run_command({"env", env[0], "wineserver", "-w"}, "");
      }
      delete prefix;
      delete server;
      delete program;
      delete why;
      prefix = nullptr;
      server = nullptr;
   }
   // The suite's prefix, Wine's own messages off, and no offer to install
   // Wine's .NET and HTML engines, which nothing here needs.
   static std::vector<std::string> wine_environment()
   {
      return {"WINEPREFIX=" + prefix->path(), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
   }

   void SetUp() override
   {
      if (program->empty())
         CANNOT_RUN_HERE(*why);
      if (!why->empty())
         CANNOT_RUN_HERE(*why);
      ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
      const std::vector<uint8_t> bytes = expected_file();
      expected.assign(bytes.begin(), bytes.end());
   }

   // The program in Wine, in the test's directory, on the suite's display,
   // with standard input held open unless given.
   Running start(const std::vector<std::string> &args = {}, Stdin input = Stdin::held_pipe,
                 const ScratchDir *dir = nullptr)
   {
      Launch l;
      l.display = server->display();
      l.cwd = (dir ? *dir : here).path();
      l.input = input;
      l.command = {"wine", *program};
      l.command.insert(l.command.end(), args.begin(), args.end());
      l.environment = wine_environment();
      return start_program(l);
   }
   // The program's window, once it shows the saved file; empty when it
   // never does.
   std::string window_showing_the_file(const ScratchDir *dir = nullptr)
   {
      const std::string file = (dir ? *dir : here).file("test_skin.bmp");
      if (!wait_until([&] { return read_file(file).size() == expected.size(); }, 60))
         return "";
      std::string window;
      wait_until([&] {
         const std::string found =
             command_output({"xdotool", "search", "--name", "^test_skin$"}, server->display());
         window = found.substr(0, found.find('\n'));
         return !window.empty();
      });
      return window;
   }
   void key(const std::string &window, const std::string &keys)
   {
      run_command({"xdotool", "key", "--window", window, keys}, server->display());
   }
   static int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

   static std::string *program, *why;
   static Xvfb *server;
   static ScratchDir *prefix;
   ScratchDir here;
   std::string expected;
};

std::string *WindowsTest::program = nullptr;
std::string *WindowsTest::why = nullptr;
Xvfb *WindowsTest::server = nullptr;
ScratchDir *WindowsTest::prefix = nullptr;

// The file is the documented one, byte for byte the Linux build's; the
// window shows it at the palette's 6 bits; a byte typed before the wait is
// discarded, and a key in the window ends the run with 0.
TEST_F(WindowsTest, AKeyInTheWindowEndsARunThatSavedTheExactFileAndShowedIt)
{
   Running run = start();
   ASSERT_EQ(write(run.input_fd, "typed before", 12), 12);
   const std::string window = window_showing_the_file();
   ASSERT_FALSE(window.empty()) << "no window showed the file; standard error:\n" << read_file(run.err_file);
   EXPECT_EQ(read_file(here.file("test_skin.bmp")), expected);
   sleep_ms(500);
   ASSERT_EQ(waitpid(run.pid, nullptr, WNOHANG), 0) << "the bytes typed before the wait ended it";
   std::string first;
   EXPECT_EQ(shown_mismatches(server->display(), window, expected, &first), 0) << "first: " << first;
   key(window, "F5");
   const int status = wait_program(&run, 30);
   EXPECT_EQ(exit_status(status), 0);
   EXPECT_EQ(read_file(run.out_file), "");
   EXPECT_EQ(read_file(run.err_file), "");
   EXPECT_EQ(here.entries(), std::vector<std::string>{"test_skin.bmp"});
}

// A script's standard input that ends, or a piped one that gets a byte,
// ends the wait as a key does.
TEST_F(WindowsTest, TheEndOfTheInputOrANewByteEndsTheWait)
{
   for (bool byte : {false, true}) {
      SCOPED_TRACE(byte ? "a new byte" : "the end of the input");
      ScratchDir dir;
      Running run = start({}, byte ? Stdin::held_pipe : Stdin::dev_null, &dir);
      if (byte) {
         ASSERT_FALSE(window_showing_the_file(&dir).empty());
         sleep_ms(500);
         ASSERT_EQ(write(run.input_fd, "k", 1), 1);
      }
      const int status = wait_program(&run, 60);
      EXPECT_EQ(exit_status(status), 0);
      EXPECT_EQ(read_file(dir.file("test_skin.bmp")), expected);
   }
}

// Ctrl-C in the window ends the run through the library's shutdown, with
// the program's line and status 130, the file saved.
TEST_F(WindowsTest, CtrlCInTheWindowEndsTheRunThroughTheLibrary)
{
   Running run = start();
   const std::string window = window_showing_the_file();
   ASSERT_FALSE(window.empty());
   sleep_ms(500);
   key(window, "ctrl+c");
   const int status = wait_program(&run, 30);
   EXPECT_EQ(exit_status(status), 130);
   EXPECT_EQ(read_file(run.err_file),
             "Shutting down Allegro due to signal #2\r\ntest_skin: interrupted by Ctrl-C\r\n");
   EXPECT_EQ(read_file(here.file("test_skin.bmp")), expected);
}

// Closing the window through a window manager counts as the keystroke.
TEST_F(WindowsTest, ClosingTheWindowEndsTheRun)
{
   WindowManager manager(server->display());
   ASSERT_TRUE(manager.ready()) << "openbox did not start";
   Running run = start();
   ASSERT_FALSE(window_showing_the_file().empty());
   sleep_ms(500);
   ASSERT_EQ(run_command({"wmctrl", "-c", "test_skin"}, server->display()), 0);
   const int status = wait_program(&run, 30);
   EXPECT_EQ(exit_status(status), 0);
   EXPECT_EQ(read_file(run.err_file), "");
}

// A directory where the file should be, or a read-only file there: status
// 3 and its one line, what was there left as it was and no file of the
// save's own.
TEST_F(WindowsTest, WhatCannotBeReplacedIsToldAndGivesStatus3)
{
   const struct {
      const char *name;
      bool directory;
      const char *why;
   } cases[] = {
       {"a directory", true, "Is a directory"},
       {"a read-only file", false, "Permission denied"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir dir;
      const std::string path = dir.file("test_skin.bmp");
      if (c.directory) {
         ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
      } else {
         std::ofstream(path) << "earlier";
         ASSERT_EQ(chmod(path.c_str(), 0444), 0);
      }
      Running run = start({}, Stdin::dev_null, &dir);
      const int status = wait_program(&run, 60);
      EXPECT_EQ(exit_status(status), 3);
      EXPECT_EQ(read_file(run.err_file), std::string("test_skin: cannot write test_skin.bmp: ") + c.why + "\r\n");
      EXPECT_EQ(dir.entries(), std::vector<std::string>{"test_skin.bmp"});
      if (!c.directory) {
         EXPECT_EQ(read_file(path), "earlier");
      }
   }
}

// --check reads the window back from the screen and agrees, in one line.
TEST_F(WindowsTest, CheckAgreesWithTheWindow)
{
   Running run = start({"--check"}, Stdin::dev_null);
   const int status = wait_program(&run, 60);
   EXPECT_EQ(exit_status(status), 0);
   EXPECT_EQ(read_file(run.out_file),
             "test_skin.bmp and the screen agree: all 307200 pixels, on a 32-bit Windows screen\r\n");
   EXPECT_EQ(read_file(run.err_file), "");
   EXPECT_EQ(here.entries(), std::vector<std::string>{"test_skin.bmp"});
}

// --help answers with the usage, an unknown argument is refused, and
// neither touches the display or the directory.
TEST_F(WindowsTest, TheCommandLineOnlyAnswers)
{
   Running help = start({"--help"}, Stdin::dev_null);
   EXPECT_EQ(exit_status(wait_program(&help, 60)), 0);
   const std::string usage = read_file(help.out_file);
   EXPECT_EQ(usage.rfind("Usage: test_skin [--check | --help | -h | --version]\r\n", 0), 0u) << usage;
   EXPECT_NE(usage.find("130 Ctrl-C or Ctrl-Break ended the run."), std::string::npos) << usage;
   Running wrong = start({"-x"}, Stdin::dev_null);
   EXPECT_EQ(exit_status(wait_program(&wrong, 60)), 64);
   EXPECT_EQ(read_file(wrong.err_file), "test_skin: unknown argument '-x'\r\nTry 'test_skin --help'.\r\n");
   EXPECT_TRUE(here.entries().empty());
}

}  // namespace
