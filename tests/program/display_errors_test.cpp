// Losing the display, run for real: the X server killed, the program's
// connection killed, its window destroyed, each on a server of its own.
#include "support/program_fixture.h"

#include <gtest/gtest.h>

#include <vector>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using DisplayLossTest = ProgramTest;

std::string lost_display_line(const Xvfb &server, const std::string &what)
{
   return "test_skin: lost the display \"" + server.display() + "\": " + what + "\n";
}

// Waits until the run is in its wait: key mode on a terminal, the file
// saved otherwise.
bool reaches_wait(const Running &run, const ScratchDir &d, Stdin input)
{
   return input == Stdin::pty ? in_key_mode(run) : appears(d.file("test_skin.bmp"));
}

TEST_F(DisplayLossTest, TheServerDyingInTheWaitEndsTheRunWithStatus4)
{
   const struct {
      const char *name;
      Stdin input;
   } cases[] = {{"a terminal", Stdin::pty}, {"a pipe held open", Stdin::held_pipe}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      Xvfb server;
      ScratchDir here;
      Running run = start_program(launch(c.input, here.path(), &server));
      ASSERT_TRUE(reaches_wait(run, here, c.input));
      server.kill_now();
      termios after;
      const int status = c.input == Stdin::pty ? wait_program(&run, &after) : wait_program(&run);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 4);
      EXPECT_EQ(err(run), lost_display_line(server, "the X server closed the connection"));
      EXPECT_EQ(out(run), "");
      if (c.input == Stdin::pty) {
         EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
      }
      EXPECT_TRUE(holds_exact_file(here));
   }
}

// Another client kills the program's connection, or destroys its window;
// the window's loss shows at the latest on the next key.
TEST_F(DisplayLossTest, AnotherClientTakingTheWindowAwayEndsTheRunWithStatus4)
{
   const struct {
      const char *name;
      const char *action;  // xdotool's command on the program's window
      std::vector<std::string> whats;  // what may follow "lost the display ...: "
   } cases[] = {
       {"connection killed", "windowkill", {"the X server closed the connection"}},
       {"window destroyed", "windowclose",
        {"BadWindow (invalid Window parameter)", "BadDrawable (invalid Pixmap or Window parameter)"}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      Xvfb server;
      ScratchDir here;
      Running run = start_program(launch(Stdin::pty, here.path(), &server));
      ASSERT_TRUE(in_key_mode(run));
      const std::string window =
          command_output({"xdotool", "search", "--name", "^test_skin$"}, server.display());
      ASSERT_FALSE(window.empty()) << "no window named test_skin";
      xdotool(server.display(), {c.action, window.substr(0, window.find('\n'))});
      const int terminal = dup(run.input_fd);
      const int status = press_until_ended(&run, server.display(), "space");
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 4);
      bool said_one = false;
      for (const std::string &what : c.whats)
         said_one = said_one || err(run) == lost_display_line(server, what);
      EXPECT_TRUE(said_one) << err(run);
      termios after;
      ASSERT_EQ(tcgetattr(terminal, &after), 0);
      close(terminal);
      EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
      EXPECT_TRUE(holds_exact_file(here));
   }
}

// Whatever the run is doing when the server dies (starting the library,
// setting the mode, drawing, saving, setting up the keyboard, waiting), it
// ends promptly by status 1 or 4, with the terminal as it was, and leaves
// the exact file or none, never a temporary one.
TEST_F(DisplayLossTest, TheServerDyingAtAnyMomentEndsTheRunCleanly)
{
   for (int i = 0; i < 30; i++) {
      const int delay_ms = 10 * i;
      SCOPED_TRACE("server killed after " + std::to_string(delay_ms) + " ms");
      Xvfb server;
      ScratchDir here;
      std::ofstream(here.file("test_skin.bmp")) << earlier;
      Running run = start_program(launch(Stdin::pty, here.path(), &server));
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      server.kill_now();
      termios after;
      const int status = wait_program(&run, &after);
      ASSERT_NE(status, -1) << "the run hung";
      ASSERT_TRUE(WIFEXITED(status)) << "status " << status << ", stderr: " << err(run);
      if (WEXITSTATUS(status) == 1) {
         EXPECT_EQ(out(run), "Fatal error: unable to activate the Allegro system\n");
      } else {
         EXPECT_EQ(WEXITSTATUS(status), 4);
         EXPECT_EQ(err(run), lost_display_line(server, "the X server closed the connection"));
      }
      EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
      EXPECT_TRUE(holds_exact_file(here, true));
   }
}

}  // namespace
