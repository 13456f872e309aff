// The program's window on a desktop: a real window manager, and the
// library's windowed mode chosen through its own configuration.
#include "support/program_fixture.h"
#include "support/screen_capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using WindowTest = ProgramTest;

// Closing the window through the window manager, as a click on its close
// button does, counts as the keystroke.
TEST_F(WindowTest, ClosingTheWindowEndsTheRun)
{
   Xvfb server;
   WindowManager manager(server.display());
   ASSERT_TRUE(manager.ready()) << "openbox did not start";
   ScratchDir here, settings;
   std::ofstream(settings.file("allegro.cfg")) << "[graphics]\ngfx_card = XWIN\n";
   Launch l = launch(Stdin::pty, here.path(), &server);
   l.environment = {"ALLEGRO=" + settings.path()};
   Running run = start_program(l);
   ASSERT_TRUE(in_key_mode(run));

   // A managed window that carries the program's name and shows the template.
   const std::string managed = command_output({"wmctrl", "-l"}, server.display());
   EXPECT_NE(managed.find(" test_skin\n"), std::string::npos) << managed;
   const std::string found =
       command_output({"xdotool", "search", "--name", "^test_skin$"}, server.display());
   ASSERT_FALSE(found.empty());
   const std::string window = found.substr(0, found.find('\n'));
   std::string first;
   EXPECT_EQ(shown_mismatches(server.display(), window, read_file(here.file("test_skin.bmp")), &first), 0)
       << "first: " << first;

   ASSERT_EQ(run_command({"wmctrl", "-c", "test_skin"}, server.display()), 0);
   termios after;
   const int status = wait_program(&run, &after);
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 0);
   EXPECT_EQ(err(run), "");
   EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
   EXPECT_TRUE(holds_exact_file(here));
}

}  // namespace
