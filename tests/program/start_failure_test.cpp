// A run that cannot start, for real: the library's message and one line
// that names the cause (the display, its authorization, descriptors or
// threads), and a suggested command that can be pasted as printed.
#include "run/quoting.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using StartFailureTest = ProgramTest;

// When the library cannot start: its message, a line that says why (and
// what to do instead when the display is to blame), and status 1.
TEST_F(StartFailureTest, WhenTheLibraryCannotStartTheHintSaysWhy)
{
   // The path quoted for the shell as quoting_test shows it is.
   const std::string use_xvfb = "; to run without a display, use a virtual X server (package xvfb): xvfb-run -a " +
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
TEST_F(StartFailureTest, TooFewFileDescriptorsAreNamedAsTheCause)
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

// When no more threads can be made, from each thread the run makes on, the
// run either works (the save runs without a thread of its own) or names the
// cause.
TEST_F(StartFailureTest, RunningOutOfThreadsIsNamedAsTheCause)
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

// Started from a path a shell would split, and with its argument, the
// program suggests the same command, to be pasted as printed: run so, it
// saves the file and checks it.
TEST_F(StartFailureTest, TheSuggestedCommandCanBePastedAsPrinted)
{
   ScratchDir home;
   const std::string dir = home.file("new user's (copy) dir");
   ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
   const std::string copy = dir + "/test_skin";
   ASSERT_EQ(run_command({"cp", program_path(), copy}, ""), 0);
   Launch l = launch(Stdin::dev_null, dir);
   l.display = "";
   l.command = {copy, "--check"};
   Running run = start_program(l);
   ASSERT_TRUE(WIFEXITED(wait_program(&run)));
   const std::string said = err(run), lead = "use a virtual X server (package xvfb): ";
   const size_t at = said.find(lead);
   ASSERT_NE(at, std::string::npos) << said;
   const std::string command = said.substr(at + lead.size(), said.size() - at - lead.size() - 1);
   EXPECT_NE(command.find("xvfb-run -a '"), std::string::npos) << "the path is not quoted: " << command;
   EXPECT_EQ(command.substr(command.size() - 8), " --check") << "the argument is lost: " << command;

   ScratchDir there;
   Launch pasted = launch(Stdin::dev_null, there.path());
   pasted.display = "";
   pasted.command = {"sh", "-c", command + " </dev/null"};
   Running again = start_program(pasted);
   const int status = wait_program(&again);
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 0) << command << ": " << err(again);
   EXPECT_TRUE(holds_exact_file(there));
   EXPECT_NE(out(again).find("test_skin.bmp and the screen agree"), std::string::npos) << out(again);
}

}  // namespace
