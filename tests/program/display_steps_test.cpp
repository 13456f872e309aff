// The steps that wait for the display, bounded by its silence, on the whole
// program. Over a slow link (a relay that carries each way 100 ms or 300 ms
// later, as remote X across continents would) a living display is never
// taken for lost: the end of the input, a key and SIGTERM each end the run
// by their own cause, with the exact file, and --check agrees. A stopped display ends the step
// it stops, before the start, in the keyboard's set-up, or in the wait over
// the slow link, with status 4 and the display named as lost.
#include "support/program_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace {

enum class End { input, key, sigterm };

std::string lost_line(const std::string &display)
{
   return "test_skin: lost the display \"" + display + "\": it did not answer within 2 s\n";
}

class SlowDisplayTest : public ProgramTest, public testing::WithParamInterface<std::tuple<int, End>> {};

std::string slow_name(const testing::TestParamInfo<std::tuple<int, End>> &info)
{
   const End end = std::get<1>(info.param);
   return std::to_string(std::get<0>(info.param)) + "msEachWay_" +
          (end == End::input ? "TheEndOfTheInput" : end == End::key ? "AKey" : "SIGTERM");
}

INSTANTIATE_TEST_SUITE_P(, SlowDisplayTest,
                         testing::Combine(testing::Values(100, 300),
                                          testing::Values(End::input, End::key, End::sigterm)),
                         slow_name);

// Each end of a run over the slow link ends it by its own cause: 0 with
// nothing said for the end of the input and a key, death by the signal with
// the library's line for SIGTERM; the file is the exact one every time.
TEST_P(SlowDisplayTest, EachEndEndsTheRunByItsOwnCause)
{
   const auto [delay_ms, end] = GetParam();
   FakeXServer link(xvfb->display(), delay_ms);
   ASSERT_FALSE(link.display().empty());
   Launch l = launch(end == End::input ? Stdin::dev_null : Stdin::held_pipe);
   l.display = link.display();
   Running run = start_program(l);
   int status = -1;
   switch (end) {
   case End::input:
      status = wait_program(&run, 240);
      break;
   case End::key:
      ASSERT_TRUE(wait_until([&] { return holds_exact_file(dir); }, 240)) << err(run);
      status = press_until_ended(&run, xvfb->display(), "space");
      break;
   case End::sigterm:
      ASSERT_TRUE(wait_until([&] { return holds_exact_file(dir); }, 240)) << err(run);
      sleep_ms(2 * delay_ms + 500);  // into the wait
      kill(run.pid, SIGTERM);
      status = wait_program(&run, 240);
      break;
   }
   ASSERT_NE(status, -1) << "the run hung";
   if (end == End::sigterm) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status << ": " << err(run);
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
      EXPECT_EQ(err(run), shutdown_line(SIGTERM));
   } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0) << err(run);
      EXPECT_EQ(err(run), "");
   }
   EXPECT_TRUE(holds_exact_file(dir));
}

// The check over the slow link: the screen read back through it (its
// reads and the wait for the file each a round trip or more) agrees with
// the file, and the run ends by the end of its input with 0.
TEST_F(ProgramTest, TheCheckOverASlowLinkAgrees)
{
   FakeXServer link(xvfb->display(), 100);
   ASSERT_FALSE(link.display().empty());
   Launch l = launch(Stdin::dev_null);
   l.display = link.display();
   l.command = {program_path(), "--check"};
   Running run = start_program(l);
   const int status = wait_program(&run, 240);
   ASSERT_NE(status, -1) << "the run hung";
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 0) << err(run);
   EXPECT_EQ(read_file(run.out_file).rfind("test_skin.bmp and the screen agree: all 307200 pixels", 0), 0u)
       << read_file(run.out_file);
   EXPECT_EQ(err(run), "");
   EXPECT_TRUE(holds_exact_file(dir));
}

// A display stopped where the run waits for it: before the program starts
// (the library's start), in the keyboard's set-up (held there until the
// display is stopped), and in the wait over the slow link, whose end then
// returns to text mode: each ends with status 4 and the display named as
// lost, the file saved where the run got that far.
TEST_F(ProgramTest, AStoppedDisplayEndsTheStepItStopsWithStatus4)
{
   const struct {
      const char *name;
      bool file_saved;
   } cases[] = {{"before the start", false}, {"in the keyboard's set-up", true},
                {"in the wait over a slow link", true}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      Xvfb server;
      ScratchDir here, hold;
      const bool slow = c.name == std::string("in the wait over a slow link");
      FakeXServer link(slow ? server.display() : "", 300);
      Launch l = launch(Stdin::held_pipe, here.path(), &server);
      if (slow)
         l.display = link.display();
      if (!c.file_saved) {
         server.freeze();
      } else if (!slow) {
         l.preload = built_file("libfailing_calls.so");
         l.environment = {"TEST_SKIN_HOLD_KEYBOARD=" + hold.path()};
      }
      Running run = start_program(l);
      if (c.file_saved && !slow) {
         ASSERT_TRUE(appears(hold.file("keyboard"))) << err(run);
         server.freeze();
         close(open(hold.file("go").c_str(), O_WRONLY | O_CREAT, 0644));
      } else if (slow) {
         ASSERT_TRUE(wait_until([&] { return holds_exact_file(here); }, 240)) << err(run);
         sleep_ms(1500);  // into the wait
         server.freeze();
         close(run.input_fd);
         run.input_fd = -1;
      }
      const int status = wait_program(&run, 60);
      server.thaw();
      ASSERT_NE(status, -1) << "the run hung";
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 4);
      EXPECT_EQ(err(run), lost_line(l.display));
      if (c.file_saved)
         EXPECT_TRUE(holds_exact_file(here));
      else
         EXPECT_TRUE(here.entries().empty());
   }
}

}  // namespace
