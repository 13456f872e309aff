// --check on real X servers: the file read back from the disk, the screen
// read back from the server, and the verdict, at every depth and visual the
// server offers, full screen and in a window; and a screen that another
// window covers, a file the disk changes, a file that cannot be written and
// a server that will not read its screen back.
#include "support/expected_template.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <cmath>

#include <algorithm>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using CheckTest = ProgramTest;

struct Checked {
   int status = -1;  // the wait status
   std::string out, err;
};

// A checked run in dir on server, its standard input ended so that it does
// not wait for a key; in a window when windowed, with the environment given.
Checked run_check(const ProgramTest &t, const Xvfb &server, const ScratchDir &dir, bool windowed,
                  std::vector<std::string> environment = {})
{
   ScratchDir settings;
   Launch l;
   l.display = server.display();
   l.cwd = dir.path();
   l.input = Stdin::dev_null;
   l.command = {program_path(), "--check"};
   if (windowed) {
      std::ofstream(settings.file("allegro.cfg")) << "[graphics]\ngfx_card = XWIN\n";
      environment.push_back("ALLEGRO=" + settings.path());
   }
   for (const std::string &v : environment) {
      if (v.rfind("TEST_SKIN_", 0) == 0)
         l.preload = built_file("libfailing_calls.so");
   }
   l.environment = environment;
   Running run = start_program(l);
   Checked c;
   c.status = wait_program(&run);
   c.out = read_file(run.out_file);
   c.err = read_file(run.err_file);
   (void)t;
   return c;
}

bool exits_with(const Checked &c, int status)
{
   return WIFEXITED(c.status) && WEXITSTATUS(c.status) == status;
}

const std::string agree = "test_skin.bmp and the screen agree: all 307200 pixels, on ";

// Where the screen can show the palette, every pixel agrees and no picture
// of differences is left, not even one from an earlier check.
TEST_F(CheckTest, TheScreenAgreesWhereItCanShowThePalette)
{
   const struct {
      const char *screen;
      const char *shown_as;
   } cases[] = {{"1024x768x8", "an 8-bit PseudoColor"}, {"1024x768x16", "a 16-bit TrueColor"},
                {"1024x768x24", "a 24-bit TrueColor"}, {"1024x768x30", "a 30-bit TrueColor"}};
   for (const auto &c : cases) {
      Xvfb server(c.screen);
      for (bool windowed : {false, true}) {
         SCOPED_TRACE(std::string(c.screen) + (windowed ? ", in a window" : ", full screen"));
         ScratchDir here;
         std::ofstream(here.file("test_skin-diff.bmp")) << "an earlier check's picture";
         const Checked run = run_check(*this, server, here, windowed);
         EXPECT_TRUE(exits_with(run, 0)) << run.status << " " << run.out << run.err;
         EXPECT_EQ(run.out, agree + c.shown_as + " screen\n");
         EXPECT_EQ(run.err, "");
         EXPECT_TRUE(holds_exact_file(here)) << testing::PrintToString(here.entries());
      }
   }
}

// A 15-bit screen, drawn with 16-bit pixels, and the 8-bit visuals that
// have no palette to set show other colours: the check says how many
// pixels differ and marks them.
TEST_F(CheckTest, TheScreenDiffersWhereItCannotShowThePalette)
{
   const struct {
      const char *screen;
      std::vector<std::string> options;
      const char *shown_as;
      const char *warning;
   } cases[] = {
       {"1024x768x15", {}, "a 15-bit TrueColor",
        "test_skin: warning: this 15-bit screen shows the template in wrong colours; "
        "test_skin.bmp is not affected\n"},
       {"1024x768x8", {"-cc", "0"}, "an 8-bit StaticGray",
        "test_skin: warning: this 8-bit StaticGray screen cannot show the template's palette; "
        "test_skin.bmp is not affected\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.shown_as);
      Xvfb server(c.screen, "", c.options);
      ScratchDir here;
      const Checked run = run_check(*this, server, here, false);
      EXPECT_TRUE(exits_with(run, 5)) << run.status << " " << run.out << run.err;
      EXPECT_EQ(run.out.rfind("test_skin.bmp and the screen differ: ", 0), 0u) << run.out;
      EXPECT_NE(run.out.find("; marked in test_skin-diff.bmp, on " + std::string(c.shown_as) +
                             " screen\n"),
                std::string::npos)
          << run.out;
      EXPECT_EQ(run.err, c.warning);
      EXPECT_EQ(read_file(here.file("test_skin.bmp")), *expected);
      struct stat st;
      ASSERT_EQ(stat(here.file("test_skin-diff.bmp").c_str(), &st), 0);
      EXPECT_EQ(st.st_size, 54 + 640 * 480 * 3);
   }
}

// The check reads what the screen shows, not the program's own copy: a
// window that another client keeps over part of the frame is what differs,
// exactly where the template is not the cover's colour at the palette's
// precision, and the picture marks exactly that.
TEST_F(CheckTest, AWindowOverTheFrameIsWhatDiffers)
{
   Xvfb server;
   ScratchDir here, marks;
   const int left = 100, top = 50, w = 100, h = 70;
   const unsigned cover_rgb = 0x13579b;
   const int cover_levels[3] = {0x13 >> 2, 0x57 >> 2, 0x9b >> 2};

   Launch l;
   l.display = server.display();
   l.cwd = here.path();
   l.input = Stdin::dev_null;
   l.command = {program_path(), "--check"};
   l.preload = built_file("libfailing_calls.so");
   l.environment = {"TEST_SKIN_HOLD_CHECK=" + marks.path()};
   Running run = start_program(l);
   ASSERT_TRUE(appears(marks.file("checking")));
   // The frame's place on the screen: its 640x480 window's, which xwininfo
   // lists as "640x480+X+Y  +ROOT_X+ROOT_Y".
   const std::string tree = command_output({"xwininfo", "-root", "-tree"}, server.display());
   const size_t at = tree.find("640x480+");
   ASSERT_NE(at, std::string::npos) << tree;
   int x_in_parent, y_in_parent, frame_x = 0, frame_y = 0;
   ASSERT_EQ(sscanf(tree.c_str() + at, "640x480+%d+%d +%d+%d", &x_in_parent, &y_in_parent,
                    &frame_x, &frame_y),
             4)
       << tree;
   CoverWindow cover(server.display(), frame_x + left, frame_y + top, w, h, cover_rgb);
   ASSERT_TRUE(cover.ready());
   ASSERT_TRUE(cover.raise());
   std::ofstream(marks.file("go")) << "";
   const int status = wait_program(&run);
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 5) << err(run);

   // What the documented template and the cover do not share.
   const std::vector<uint8_t> pixels = expected_pixels();
   const auto levels = expected_palette();
   long differing = 0;
   int first_x = -1, first_y = -1;
   std::vector<bool> differs(pixels.size(), false);
   for (int y = top; y < top + h; y++)
      for (int x = left; x < left + w; x++) {
         const auto &saved = levels[pixels[size_t(y) * width + x]];
         if (saved[0] == cover_levels[0] && saved[1] == cover_levels[1] && saved[2] == cover_levels[2])
            continue;
         differs[size_t(y) * width + x] = true;
         if (differing++ == 0)
            first_x = x, first_y = y;
      }
   const std::string said = out(run);
   EXPECT_EQ(said.rfind("test_skin.bmp and the screen differ: " + std::to_string(differing) +
                            " of 307200 pixels, the first at (" + std::to_string(first_x) + "," +
                            std::to_string(first_y) + ") shown #13579b, saved ",
                        0),
             0u)
       << said;

   const std::string picture = read_file(here.file("test_skin-diff.bmp"));
   ASSERT_EQ(picture.size(), 54u + 640 * 480 * 3);
   long marked_wrongly = 0;
   for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
         const auto *bgr = reinterpret_cast<const unsigned char *>(&picture[54 + 3 * (size_t(479 - y) * width + x)]);
         const bool marked = bgr[0] == 255 && bgr[1] == 0 && bgr[2] == 255;
         marked_wrongly += marked != differs[size_t(y) * width + x];
      }
   EXPECT_EQ(marked_wrongly, 0);
}

// The file is read back from the disk: a byte the disk changes after the
// save is a difference, found at its pixel.
TEST_F(CheckTest, TheFileIsReadBackFromTheDisk)
{
   ScratchDir here;
   // The first pixel byte is the bottom row's first: (0, 479), a frame line;
   // five further on, (5, 479).
   const Checked run = run_check(*this, *xvfb, here, false, {"TEST_SKIN_CORRUPT_SAVED=1083"});
   EXPECT_TRUE(exits_with(run, 5)) << run.status << " " << run.out << run.err;
   EXPECT_EQ(run.out.rfind("test_skin.bmp and the screen differ: 1 of 307200 pixels, the first at "
                           "(5,479) shown #ffffff, saved ",
                           0),
             0u)
       << run.out;
   EXPECT_NE(run.out.find("; in the frame lines; "), std::string::npos) << run.out;
}

// A file that cannot be written cannot be checked: status 3, as without
// --check; a screen that cannot be read back is status 6; one whose root
// cannot be read is read from the program's window, and the verdict says so.
TEST_F(CheckTest, WhatCannotBeCheckedIsSaidSo)
{
   const struct {
      const char *name;
      bool directory;  // where the file should be
      std::vector<std::string> environment;
      int status;
      std::string out;
   } cases[] = {
       {"the file cannot be written", true, {}, 3,
        "test_skin.bmp and the screen cannot be compared: test_skin.bmp could not be written\n"},
       {"the server reads back no window", false, {"TEST_SKIN_FAIL_GETIMAGE=every"}, 6,
        "test_skin.bmp and the screen cannot be compared: the screen cannot be read back: the X "
        "server will not read back the root window or the program's window\n"},
       {"the server will not read its root", false, {"TEST_SKIN_FAIL_GETIMAGE=root"}, 0,
        agree + "a 24-bit TrueColor screen (read from the program's window, as the X server will "
                "not read its root)\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here;
      if (c.directory) {
         ASSERT_EQ(mkdir(here.file("test_skin.bmp").c_str(), 0755), 0);
      }
      const Checked run = run_check(*this, *xvfb, here, false, c.environment);
      EXPECT_TRUE(exits_with(run, c.status)) << run.status << " " << run.out << run.err;
      EXPECT_EQ(run.out, c.out);
   }
}

// The frame's place on the screen: its 640x480 window's, which xwininfo
// lists as "640x480+X+Y  +ROOT_X+ROOT_Y".
bool frame_place(const std::string &display, int *x, int *y)
{
   const std::string tree = command_output({"xwininfo", "-root", "-tree"}, display);
   const size_t at = tree.find("640x480+");
   int x_in_parent, y_in_parent;
   return at != std::string::npos &&
          sscanf(tree.c_str() + at, "640x480+%d+%d +%d+%d", &x_in_parent, &y_in_parent, x, y) == 4;
}

// A window mapped over the frame while the file is still being flushed to
// disk is in the verdict: the screen is as it is once the file is on the
// disk, whether the server tells what changed meanwhile (DAMAGE) or not.
TEST_F(CheckTest, ACoverMappedWhileTheFileIsFlushedIsFound)
{
   for (bool damage : {true, false}) {
   SCOPED_TRACE(damage ? "the server tells what changed" : "a server without DAMAGE");
   Xvfb server("1024x768x24", "", damage ? std::vector<std::string>{}
                                         : std::vector<std::string>{"-extension", "DAMAGE"});
   ScratchDir here, marks;
   Launch l;
   l.display = server.display();
   l.cwd = here.path();
   l.input = Stdin::dev_null;
   l.command = {program_path(), "--check"};
   l.preload = built_file("libslow_fsync.so");
   const std::string flushing = marks.file("flushing");
   l.environment = {"TEST_SKIN_FSYNC_MARK=" + flushing, "TEST_SKIN_FSYNC_MS=1000"};
   Running run = start_program(l);
   ASSERT_TRUE(appears(flushing));
   int frame_x = 0, frame_y = 0;
   ASSERT_TRUE(frame_place(server.display(), &frame_x, &frame_y));
   CoverWindow cover(server.display(), frame_x + 100, frame_y + 50, 100, 70, 0x13579b);
   ASSERT_TRUE(cover.ready());
   ASSERT_TRUE(cover.raise());
   const int status = wait_program(&run);
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 5) << out(run) << err(run);
   EXPECT_EQ(out(run).rfind("test_skin.bmp and the screen differ: ", 0), 0u) << out(run);
   EXPECT_NE(out(run).find("shown #13579b"), std::string::npos) << out(run);
   }
}

// A screen that nothing changes while the file is saved is read once: what
// the server reports at once of a new watch (the whole screen) is no
// change. (The library's own thread may still be drawing the frame's last
// update as the check begins, which is a change: so a few runs are tried,
// and one must read the screen once.) Without DAMAGE the server cannot
// tell, and the screen is read again every time.
TEST_F(CheckTest, AScreenThatDoesNotChangeIsReadOnce)
{
   for (bool damage : {true, false}) {
      SCOPED_TRACE(damage ? "the server tells what changed" : "a server without DAMAGE");
      Xvfb server("1024x768x24", "", damage ? std::vector<std::string>{}
                                            : std::vector<std::string>{"-extension", "DAMAGE"});
      int once = 0, twice = 0;
      for (int i = 0; i < 5; i++) {
         ScratchDir here, marks;
         const std::string reads = marks.file("reads");
         const Checked run = run_check(*this, server, here, false, {"TEST_SKIN_COUNT_READS=" + reads});
         EXPECT_TRUE(exits_with(run, 0)) << run.status << " " << run.out << run.err;
         once += read_file(reads) == "read\n";
         twice += read_file(reads) == "read\nread\n";
      }
      if (damage)
         EXPECT_GE(once, 1) << "every run read the screen again";
      else
         EXPECT_EQ(twice, 5);
   }
}

// Under a compositing manager, which paints the screen some time after the
// drawing: a correct screen agrees every time, full screen and in a window,
// and the verdict says the screen was composited; a cover is still found.
TEST_F(CheckTest, UnderACompositingManagerACorrectScreenAgreesAndACoverIsFound)
{
   for (const char *which : {"picom", "xcompmgr"}) {
      SCOPED_TRACE(which);
      Xvfb server;
      Compositor compositor(server.display(), which);
      ASSERT_TRUE(compositor.ready());
      int false_differences = 0;
      for (int i = 0; i < 25; i++) {
         ScratchDir here;
         const Checked run = run_check(*this, server, here, i % 2 == 1);
         if (!exits_with(run, 0) || run.out != agree + "a composited 24-bit TrueColor screen\n") {
            ADD_FAILURE() << "run " << i << ": " << run.status << " " << run.out << run.err;
            false_differences++;
         }
      }
      EXPECT_EQ(false_differences, 0);

      ScratchDir here, marks;
      Launch l;
      l.display = server.display();
      l.cwd = here.path();
      l.input = Stdin::dev_null;
      l.command = {program_path(), "--check"};
      l.preload = built_file("libfailing_calls.so");
      l.environment = {"TEST_SKIN_HOLD_CHECK=" + marks.path()};
      Running run = start_program(l);
      ASSERT_TRUE(appears(marks.file("checking")));
      int frame_x = 0, frame_y = 0;
      ASSERT_TRUE(frame_place(server.display(), &frame_x, &frame_y));
      CoverWindow cover(server.display(), frame_x + 100, frame_y + 50, 100, 70, 0x13579b);
      ASSERT_TRUE(cover.ready());
      ASSERT_TRUE(cover.raise());
      std::ofstream(marks.file("go")) << "";
      const int status = wait_program(&run);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 5) << out(run) << err(run);
      EXPECT_NE(out(run).find("shown #13579b"), std::string::npos) << out(run);
   }
}

// A compositing manager that has quit paints the screen no more: the check
// takes the screen as plain, though the selection's name is still known to
// the server.
TEST_F(CheckTest, ACompositingManagerThatHasQuitIsNotTakenAsOne)
{
   Xvfb server;
   {
      Compositor compositor(server.display(), "picom");
      ASSERT_TRUE(compositor.ready());
   }
   ScratchDir here;
   const Checked run = run_check(*this, server, here, false);
   EXPECT_TRUE(exits_with(run, 0)) << run.status << " " << run.out << run.err;
   EXPECT_EQ(run.out, agree + "a 24-bit TrueColor screen\n");
}

// Under a compositing manager the screen is read once it has settled, and
// so more than once: the first read is never taken for the settled one.
TEST_F(CheckTest, UnderACompositingManagerTheScreenIsReadAgainOnceSettled)
{
   Xvfb server;
   Compositor compositor(server.display(), "picom");
   ASSERT_TRUE(compositor.ready());
   ScratchDir here, marks;
   const std::string reads = marks.file("reads");
   const Checked run = run_check(*this, server, here, false, {"TEST_SKIN_COUNT_READS=" + reads});
   EXPECT_TRUE(exits_with(run, 0)) << run.status << " " << run.out << run.err;
   const std::string counted = read_file(reads);
   EXPECT_GE(std::count(counted.begin(), counted.end(), '\n'), 2) << "read once";
}

// Under a compositing manager that fades a window in, a step every 100 ms
// (picom -f --fade-delta 100), which two reads a moment apart may find the
// same mid-fade: the check waits until the screen has stopped changing and
// agrees, full screen and in a window; under a fade too slow to end within
// the reads' limit it says the two cannot be compared, and why, never that
// they differ.
TEST_F(CheckTest, UnderAFadingCompositorTheCheckWaitsForTheFadeOrSaysItCannotCompare)
{
   {
      SCOPED_TRACE("a fade of about 4 s");
      Xvfb server;
      Compositor compositor(server.display(), "picom", {"-f", "--fade-delta", "100"});
      ASSERT_TRUE(compositor.ready());
      sleep_ms(1000);  // picom fades only once it has painted the screen
      for (int i = 0; i < 4; i++) {
         ScratchDir here;
         const Checked run = run_check(*this, server, here, i % 2 == 1);
         EXPECT_TRUE(exits_with(run, 0)) << "run " << i << ": " << run.status << " " << run.out << run.err;
         EXPECT_EQ(run.out, agree + "a composited 24-bit TrueColor screen\n");
      }
   }
   {
      SCOPED_TRACE("a fade of over 30 s");
      Xvfb server;
      Compositor compositor(server.display(), "picom",
                            {"-f", "--fade-delta", "100", "--fade-in-step", "0.003"});
      ASSERT_TRUE(compositor.ready());
      sleep_ms(1000);
      ScratchDir here;
      const Checked run = run_check(*this, server, here, false);
      EXPECT_TRUE(exits_with(run, 6)) << run.status << " " << run.out << run.err;
      EXPECT_EQ(run.out, "test_skin.bmp and the screen cannot be compared: the screen was still "
                         "changing after 10 s, as a compositing manager's fade may keep it\n");
   }
}

// A DirectColor screen shows each channel's value through its colormap,
// which need not be the linear ramp Xvfb starts with: with a gamma ramp
// installed over it while the check waits (another client's colormap), the
// screen shows other colours than the file holds, and the check says so.
TEST_F(CheckTest, ADirectColorScreenIsReadThroughItsColormap)
{
   Xvfb server("1024x768x24", "", {"-cc", "5"});
   ScratchDir here, marks;
   Launch l;
   l.display = server.display();
   l.cwd = here.path();
   l.input = Stdin::dev_null;
   l.command = {program_path(), "--check"};
   l.preload = built_file("libfailing_calls.so");
   l.environment = {"TEST_SKIN_HOLD_CHECK=" + marks.path()};
   Running run = start_program(l);
   ASSERT_TRUE(appears(marks.file("checking")));
   // A colormap of the screen's DirectColor visual, every cell a gamma of
   // 2.2 of its linear level, installed in place of the program's.
   Display *d = XOpenDisplay(server.display().c_str());
   ASSERT_NE(d, nullptr);
   Visual *visual = DefaultVisual(d, DefaultScreen(d));
   ASSERT_EQ(visual->c_class, DirectColor);
   const Colormap gamma = XCreateColormap(d, DefaultRootWindow(d), visual, AllocAll);
   std::vector<XColor> cells(size_t(visual->map_entries));
   for (size_t i = 0; i < cells.size(); i++) {
      const double level = double(i) / double(cells.size() - 1);
      const unsigned short shown = static_cast<unsigned short>(65535 * std::pow(level, 2.2));
      cells[i].pixel = (i << 16) | (i << 8) | i;
      cells[i].red = cells[i].green = cells[i].blue = shown;
      cells[i].flags = DoRed | DoGreen | DoBlue;
   }
   XStoreColors(d, gamma, cells.data(), int(cells.size()));
   XInstallColormap(d, gamma);
   XSync(d, False);
   std::ofstream(marks.file("go")) << "";
   const int status = wait_program(&run);
   XCloseDisplay(d);
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 5) << out(run) << err(run);
   EXPECT_NE(out(run).find("and the screen differ"), std::string::npos) << out(run);
   EXPECT_NE(out(run).find("24-bit DirectColor screen"), std::string::npos) << out(run);
}

// Each visual class at the bits it holds: a 16-bit DirectColor screen, 5-6-5
// through its colormap, shows the template right; a 15-bit one, drawn with
// 16-bit pixels, does not, and its colormap still tells the colours; and
// 8-bit TrueColor and StaticColor, both 3-3-2, are compared at their 3-3-2.
TEST_F(CheckTest, EveryVisualIsComparedAtTheBitsItHolds)
{
   {
      SCOPED_TRACE("16-bit DirectColor");
      Xvfb server("1024x768x16", "", {"-cc", "5"});
      ScratchDir here;
      const Checked run = run_check(*this, server, here, false);
      EXPECT_TRUE(exits_with(run, 0)) << run.status << " " << run.out << run.err;
      EXPECT_EQ(run.out, agree + "a 16-bit DirectColor screen\n");
   }
   {
      SCOPED_TRACE("15-bit DirectColor");
      Xvfb server("1024x768x15", "", {"-cc", "5"});
      ScratchDir here;
      const Checked run = run_check(*this, server, here, false);
      EXPECT_TRUE(exits_with(run, 5)) << run.status << " " << run.out << run.err;
      EXPECT_NE(run.out.find(", on a 15-bit DirectColor screen\n"), std::string::npos) << run.out;
   }
   // Both 3-3-2: the library shows the palette less exactly on TrueColor
   // than on StaticColor, so more pixels differ there (the same rule for
   // both is comparison_test's).
   for (const char *cc : {"4", "2"}) {
      SCOPED_TRACE(std::string("8-bit, class ") + cc);
      Xvfb server("1024x768x8", "", {"-cc", cc});
      ScratchDir here;
      const Checked run = run_check(*this, server, here, false);
      EXPECT_TRUE(exits_with(run, 5)) << run.status << " " << run.out << run.err;
      EXPECT_NE(run.out.find(std::string(", on an 8-bit ") + (cc[0] == '4' ? "TrueColor" : "StaticColor") +
                             " screen\n"),
                std::string::npos)
          << run.out;
   }
}

// The verdict never names a picture of the differences that was not
// written: it says the picture could not be, and no earlier check's picture
// is left to pass for this one's, or it says that the one there is an
// earlier check's; a check that agrees but cannot remove an earlier
// picture says so.
TEST_F(CheckTest, TheVerdictSaysWhatBecameOfThePicture)
{
   Xvfb fifteen("1024x768x15");  // where the screen differs
   const std::string differ_tail = ", on a 15-bit TrueColor screen\n";
   const struct {
      const char *name;
      const Xvfb *server;
      bool picture_directory;   // a directory in the picture's place
      bool earlier_picture;     // an earlier check's picture there
      long size_limit;          // one the file fits and the picture does not
      bool removal_fails;
      std::string tail;         // the verdict's end
      std::string err_line;     // the line on standard error, or empty
      bool earlier_left;        // the earlier picture still there
   } cases[] = {
       {"a directory in the picture's place", &fifteen, true, false, -1, false,
        "; test_skin-diff.bmp could not be written" + differ_tail,
        "test_skin: cannot write test_skin-diff.bmp: Is a directory\n", false},
       {"a picture too large to write", &fifteen, false, true, 500000, false,
        "; test_skin-diff.bmp could not be written" + differ_tail,
        "test_skin: cannot write test_skin-diff.bmp: File too large\n", false},
       {"a picture too large, the earlier one not removable", &fifteen, false, true, 500000, true,
        "; test_skin-diff.bmp could not be written, and the one there is an earlier check's" +
            differ_tail,
        "test_skin: cannot write test_skin-diff.bmp: File too large\n", true},
       {"agreeing, the earlier one not removable", nullptr, false, true, -1, true,
        "a 24-bit TrueColor screen; test_skin-diff.bmp, an earlier check's, could not be removed\n",
        "", true},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here;
      const std::string picture = here.file("test_skin-diff.bmp");
      if (c.picture_directory) {
         ASSERT_EQ(mkdir(picture.c_str(), 0755), 0);
      }
      if (c.earlier_picture)
         std::ofstream(picture) << "an earlier check's picture";
      Launch l;
      l.display = (c.server ? c.server : xvfb)->display();
      l.cwd = here.path();
      l.input = Stdin::dev_null;
      l.command = {program_path(), "--check"};
      l.file_size_limit = c.size_limit;
      if (c.removal_fails) {
         l.preload = built_file("libfailing_calls.so");
         l.environment = {"TEST_SKIN_FAIL_REMOVE=1"};
      }
      Running run = start_program(l);
      const int status = wait_program(&run);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), c.server ? 5 : 0) << out(run) << err(run);
      const std::string said = out(run);
      ASSERT_GT(said.size(), c.tail.size()) << said;
      EXPECT_EQ(said.substr(said.size() - c.tail.size()), c.tail) << said;
      EXPECT_EQ(said.find("marked in"), std::string::npos) << said;
      EXPECT_EQ(err(run).substr(err(run).find("test_skin: cannot") == std::string::npos
                                    ? err(run).size()
                                    : err(run).find("test_skin: cannot")),
                c.err_line);
      if (!c.picture_directory) {
         EXPECT_EQ(read_file(picture) == "an earlier check's picture", c.earlier_left);
      }
      EXPECT_TRUE(read_file(here.file("test_skin.bmp")) == *expected);
   }
}

// A verdict that cannot be written gives status 74 and a line on standard
// error, as an answer to --help does; where its reader has gone, the run
// dies of SIGPIPE silently, as the standard tools do.
TEST_F(CheckTest, AVerdictThatCannotBeWrittenIsNotLostSilently)
{
   const struct {
      const char *name;
      const char *path;
      bool closed, reader_gone;
      std::string err;
   } cases[] = {
       {"a full device", "/dev/full", false, false,
        "test_skin: cannot write to standard output: No space left on device\n"},
       {"standard output closed", "", true, false,
        "test_skin: cannot write to standard output: Bad file descriptor\n"},
       {"a pipe whose reader has gone", "", false, true, ""},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here;
      Launch l = launch(Stdin::dev_null, here.path());
      l.command = {program_path(), "--check"};
      l.stdout_path = c.path;
      l.stdout_closed = c.closed;
      l.stdout_reader_gone = c.reader_gone;
      Running run = start_program(l);
      const int status = wait_program(&run);
      if (c.reader_gone) {
         ASSERT_TRUE(WIFSIGNALED(status)) << status;
         EXPECT_EQ(WTERMSIG(status), SIGPIPE);
      } else {
         ASSERT_TRUE(WIFEXITED(status)) << status;
         EXPECT_EQ(WEXITSTATUS(status), 74);
      }
      EXPECT_EQ(err(run), c.err);
      EXPECT_TRUE(holds_exact_file(here));
   }
}

// The lines the manual page shows as the program's words, each set off on a
// block of its own (.RS .PP ... .RE): each as one line of text, as the page
// reads.
std::vector<std::string> manual_examples()
{
   std::vector<std::string> examples;
   std::istringstream page(read_file(source_dir() + "/docs/test_skin.1.in"));
   std::string line, example;
   bool in_block = false;
   while (std::getline(page, line)) {
      if (line == ".RS" || line == ".RE" || line == ".PP" || line == ".br") {
         if (in_block && !example.empty())
            examples.push_back(example);
         example.clear();
         in_block = line == ".RS" || (in_block && line != ".RE");
      } else if (in_block && line[0] != '.') {
         for (size_t at; (at = line.find("\\-")) != std::string::npos;)
            line.replace(at, 2, "-");
         example += (example.empty() ? "" : " ") + line;
      }
   }
   return examples;
}

// The verdicts and warnings that README and the manual page show are a
// real run's, word for word: on the screens they name, the run says them.
TEST_F(CheckTest, TheDocumentedVerdictsAndWarningsAreARunsOwnWords)
{
   const std::string readme = read_file(source_dir() + "/README.md");
   const std::vector<std::string> examples = manual_examples();
   const struct {
      const char *screen;
      std::vector<std::string> options;
      const char *begins;  // the example, by its first words
      bool on_stdout;
   } cases[] = {
       {"1024x768x24", {}, "test_skin.bmp and the screen agree", true},
       {"1024x768x15", {}, "test_skin.bmp and the screen differ", true},
       {"1024x768x15", {}, "test_skin: warning: this 15-bit", false},
       {"1024x768x8", {"-cc", "0"}, "test_skin: warning: this 8-bit StaticGray", false},
       {"320x240x24", {}, "test_skin: warning: this 320x240", false},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.begins);
      std::string example;
      for (const std::string &e : examples) {
         if (e.rfind(c.begins, 0) == 0)
            example = e;
      }
      ASSERT_FALSE(example.empty()) << "the manual page has no such example";
      Xvfb server(c.screen, "", c.options);
      ScratchDir here;
      const Checked run = run_check(*this, server, here, false);
      const std::string said = c.on_stdout ? run.out : run.err;
      EXPECT_NE(("\n" + said).find("\n" + example + "\n"), std::string::npos) << said;
   }
   // README's example is the same line, and so a run's too.
   const std::string lead = "\n    test_skin.bmp and the screen agree";
   const size_t at = readme.find(lead);
   ASSERT_NE(at, std::string::npos) << "README has no verdict";
   const std::string shown = readme.substr(at + 5, readme.find('\n', at + 1) - at - 5);
   bool documented = false;
   for (const std::string &e : examples)
      documented = documented || e == shown;
   EXPECT_TRUE(documented) << "README's verdict is not the manual page's: " << shown;
}

}  // namespace
