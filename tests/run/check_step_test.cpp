// The run's check against a fake platform, as ninja tests its builds
// against a fake disk: the screen is what the test says it shows, the lines
// said and the files replaced are caught, and only the saved file is a
// real one, in a directory of the test's own. Each case is one of the
// check's documented outcomes, with its line and its status.
#include "run/check_step.h"

#include "check/shown_template.h"
#include "support/expected_template.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What the fake platform shows and does, and what it was asked: the
// platform's entries are plain functions, so the fake's state is the
// file's.
struct Fake {
   ShownTemplate shown;
   std::string unshown;      // why the screen cannot be read back, or empty
   bool placed = true;       // whether the saved file is in place
   int picture_error = 0;    // what replacing the picture gives
   int stdout_error = 0;     // what saying a line on standard output gives
   bool awaited = false;
   std::vector<std::string> out, err;
   std::vector<std::pair<std::string, std::vector<unsigned char>>> replaced;
};
Fake *fake = nullptr;

int await_saved_file()
{
   fake->awaited = true;
   return fake->placed ? 0 : ENOSPC;
}

std::string read_back_screen(int width, int height, const std::function<bool()> &await_saved, bool *saved,
                             ShownImage *image)
{
   EXPECT_EQ(width, 640);
   EXPECT_EQ(height, 480);
   *saved = await_saved();
   *image = fake->shown.shown;
   return fake->unshown;
}

int replace_file(const char *path, const void *data, size_t size, bool (*)())
{
   if (fake->picture_error)
      return fake->picture_error;
   const auto *bytes = static_cast<const unsigned char *>(data);
   fake->replaced.emplace_back(path, std::vector<unsigned char>(bytes, bytes + size));
   return 0;
}

int say_line(FILE *stream, const char *line)
{
   (stream == stdout ? fake->out : fake->err).push_back(line);
   return stream == stdout ? fake->stdout_error : 0;
}

bool no_end()
{
   return false;
}

Platform fake_platform()
{
   Platform p = {};
   p.end_posted = no_end;
   p.await_saved_file = await_saved_file;
   p.read_back_screen = read_back_screen;
   p.replace_file = replace_file;
   p.say_line = say_line;
   return p;
}

bool exists(const std::string &path)
{
   struct stat st;
   return stat(path.c_str(), &st) == 0;
}

// A directory of the test's own holding the saved file (the documented
// one, unless the test writes another), removed at the end.
class CheckStepTest : public testing::Test {
protected:
   void SetUp() override
   {
      char name[] = "/tmp/check_step_test.XXXXXX";
      ASSERT_NE(mkdtemp(name), nullptr);
      dir = name;
      saved = dir + "/test_skin.bmp";
      picture = dir + "/test_skin-diff.bmp";
      write(saved, expected_file());
      fake = &state;
   }
   void TearDown() override
   {
      fake = nullptr;
      remove(saved.c_str());
      remove(picture.c_str());
      rmdir(dir.c_str());
   }
   static void write(const std::string &path, const std::vector<uint8_t> &bytes)
   {
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
   }
   int check(bool encoded = true)
   {
      return check_the_screen(platform, encoded, {saved.c_str(), picture.c_str()}, &unwritten);
   }
   // The one verdict said, on standard output.
   std::string said() const
   {
      EXPECT_EQ(state.out.size(), 1u);
      return state.out.empty() ? "" : state.out[0];
   }

   Fake state;
   Platform platform = fake_platform();
   std::string dir, saved, picture;
   int unwritten = -1;
};

TEST_F(CheckStepTest, AnExactScreenAgreesAndAnEarlierPictureIsRemoved)
{
   write(picture, {1, 2, 3});
   EXPECT_EQ(check(), 0);
   EXPECT_TRUE(state.awaited) << "the screen was read before the file was in place";
   EXPECT_EQ(said(), saved + " and the screen agree: all 307200 pixels, on a 24-bit TrueColor screen");
   EXPECT_TRUE(state.err.empty());
   EXPECT_TRUE(state.replaced.empty());
   EXPECT_FALSE(exists(picture)) << "an earlier check's picture was left to pass for this one's";
   EXPECT_EQ(unwritten, 0);
}

TEST_F(CheckStepTest, AScreenThatDiffersIsToldAndMarkedInAPictureReplacedWhole)
{
   state.shown.show(100, 200, 0x12, 0x34, 0x56);
   EXPECT_EQ(check(), 5);
   const std::string line = said();
   EXPECT_EQ(line.rfind(saved + " and the screen differ: 1 of 307200 pixels, the first at (100,200) shown #123456", 0),
             0u)
       << line;
   EXPECT_NE(line.find("; marked in " + picture), std::string::npos) << line;
   ASSERT_EQ(state.replaced.size(), 1u);
   EXPECT_EQ(state.replaced[0].first, picture);
   // A 24-bit BMP of the frame, bottom row first, blue first: the one
   // differing pixel is magenta, its neighbour is not.
   const std::vector<unsigned char> &marked = state.replaced[0].second;
   ASSERT_GT(marked.size(), 54u);
   EXPECT_EQ(marked[0], 'B');
   EXPECT_EQ(marked[28], 24) << "bits per pixel";
   const size_t pixels = marked[10] | marked[11] << 8 | marked[12] << 16 | size_t(marked[13]) << 24;
   ASSERT_EQ(marked.size(), pixels + 640 * 3 * 480);
   const auto colour = [&](int x, int y) {
      const unsigned char *p = &marked[pixels + size_t(479 - y) * 640 * 3 + size_t(x) * 3];
      return std::vector<int>{p[2], p[1], p[0]};
   };
   EXPECT_EQ(colour(100, 200), (std::vector<int>{255, 0, 255}));
   EXPECT_NE(colour(101, 200), (std::vector<int>{255, 0, 255}));
}

TEST_F(CheckStepTest, APictureThatCannotBeWrittenIsSaidAndNoEarlierOneIsLeft)
{
   write(picture, {1, 2, 3});
   state.picture_error = ENOSPC;
   state.shown.show(0, 0, 0, 0, 0);
   EXPECT_EQ(check(), 5);
   ASSERT_EQ(state.err.size(), 1u);
   EXPECT_EQ(state.err[0], "test_skin: cannot write " + picture + ": " + strerror(ENOSPC));
   EXPECT_NE(said().find("; " + picture + " could not be written,"), std::string::npos) << said();
   EXPECT_FALSE(exists(picture));
}

TEST_F(CheckStepTest, WhatLeavesNothingToCompareIsSaidWithItsStatus)
{
   const struct {
      const char *name;
      bool encoded, placed;
      std::string unshown, unsettled;
      std::vector<uint8_t> file;  // on the disk in the saved file's place; empty for the saved one
      int status;
      std::string line;  // after "NAME and the screen "
   } cases[] = {
       {"not encoded", false, true, "", "", {}, 3, "cannot be compared: NAME could not be written"},
       {"not placed", true, false, "", "", {}, 3, "cannot be compared: NAME could not be written"},
       {"screen unreadable", true, true, "a driver it cannot read", "", {}, 6,
        "cannot be compared: the screen cannot be read back: a driver it cannot read"},
       {"screen still changing", true, true, "", "the screen was still changing", {}, 6,
        "cannot be compared: the screen was still changing"},
       {"file changed on the disk", true, true, "", "", {'B', 'M', 0}, 5,
        "differ: NAME as read back from the disk is not the saved image: "},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      state = Fake();
      state.placed = c.placed;
      state.unshown = c.unshown;
      state.shown.shown.unsettled = c.unsettled;
      write(saved, c.file.empty() ? expected_file() : c.file);
      EXPECT_EQ(check(c.encoded), c.status);
      std::string expected = saved + " and the screen " + c.line;
      for (size_t at; (at = expected.find("NAME")) != std::string::npos;)
         expected.replace(at, 4, saved);
      EXPECT_EQ(said().rfind(expected, 0), 0u) << said();
      EXPECT_EQ(state.awaited, c.encoded) << "the file's place is awaited only where it was encoded";
      EXPECT_TRUE(state.replaced.empty());
      EXPECT_EQ(unwritten, 0);
   }
}

TEST_F(CheckStepTest, AVerdictThatCannotBeWrittenIsReported)
{
   for (int error : {ENOSPC, EPIPE, EBADF}) {
      SCOPED_TRACE(strerror(error));
      state = Fake();
      state.stdout_error = error;
      EXPECT_EQ(check(), 0);
      EXPECT_EQ(unwritten, error);
   }
}

}  // namespace
