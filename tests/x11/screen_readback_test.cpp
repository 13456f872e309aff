// The X read-back on its own, against a virtual X server of the test's own:
// a window of known pixels is read back as the screen shows it, at each
// depth and kind of visual, partly off the screen, and with a window over
// it that is mapped while the save is awaited. (The read-back within the
// whole program, under compositing managers and rootless servers, is
// tested in tests/program/check_test.cpp.)
// gtest first: X's headers define None.
#include <gtest/gtest.h>

#include "x11/screen_readback.h"

#include "support/harness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int frame_w = 640, frame_h = 480;

// The test's drawing: each pixel's colour, 8 bits a channel.
std::array<unsigned, 3> drawn_colour(int x, int y)
{
   return {unsigned(x & 0xff), unsigned(y & 0xff), unsigned((x + y) * 3 & 0xff)};
}

// The colour of a PseudoColor cell i (3-3-2), 16 bits a channel.
std::array<unsigned, 3> cell_colour(unsigned i)
{
   return {((i >> 5) & 7) * 0xffff / 7, ((i >> 2) & 7) * 0xffff / 7, (i & 3) * 0xffff / 3};
}

// A connection to the server and a window of the frame's size at x, y,
// mapped and drawn, on the screen's default visual: on a TrueColor screen
// each pixel's colour is put through the masks; on a PseudoColor one the
// colour is one of 256 cells set to 8 levels of red, green and blue (3-3-2).
struct DrawnWindow {
   Display *display = nullptr;
   Window window = 0;
   const Visual *visual_of = nullptr;
   DrawnWindow(const std::string &name, int x, int y)
   {
      display = XOpenDisplay(name.c_str());
      if (!display)
         return;
      const int s = DefaultScreen(display);
      Visual *visual = DefaultVisual(display, s);
      const int depth = DefaultDepth(display, s);
      XSetWindowAttributes attributes = {};
      attributes.override_redirect = True;
      attributes.background_pixel = BlackPixel(display, s);
      visual_of = visual;
      window = XCreateWindow(display, RootWindow(display, s), x, y, frame_w, frame_h, 0, depth, InputOutput,
                             visual, CWOverrideRedirect | CWBackPixel, &attributes);
      if (visual->c_class == PseudoColor) {
         Colormap map = XCreateColormap(display, window, visual, AllocAll);
         for (unsigned i = 0; i < 256; i++) {
            XColor c = {};
            c.pixel = i;
            c.red = static_cast<unsigned short>(cell_colour(i)[0]);
            c.green = static_cast<unsigned short>(cell_colour(i)[1]);
            c.blue = static_cast<unsigned short>(cell_colour(i)[2]);
            c.flags = DoRed | DoGreen | DoBlue;
            XStoreColor(display, map, &c);
         }
         XSetWindowColormap(display, window, map);
         XInstallColormap(display, map);
      }
      XMapWindow(display, window);
      XImage *image = XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, frame_w, frame_h, 32, 0);
      image->data = static_cast<char *>(calloc(size_t(image->bytes_per_line) * frame_h, 1));
      for (int py = 0; py < frame_h; py++)
         for (int px = 0; px < frame_w; px++)
            XPutPixel(image, px, py, pixel(visual, drawn_colour(px, py)));
      GC gc = XCreateGC(display, window, 0, nullptr);
      XPutImage(display, window, gc, image, 0, 0, 0, 0, frame_w, frame_h);
      XFreeGC(display, gc);
      XDestroyImage(image);
      XSync(display, False);
   }
   ~DrawnWindow()
   {
      if (display)
         XCloseDisplay(display);
   }
   // A drawn colour's pixel value on the visual.
   static unsigned long pixel(const Visual *v, const std::array<unsigned, 3> &rgb)
   {
      if (v->c_class == PseudoColor)
         return (rgb[0] >> 5) << 5 | (rgb[1] >> 5) << 2 | rgb[2] >> 6;
      unsigned long value = 0;
      for (int c = 0; c < 3; c++) {
         int shift, bits;
         channel(v, c, &shift, &bits);
         value |= (rgb[c] >> (8 - bits)) << shift;
      }
      return value;
   }
   // The colour the server holds for a drawn colour, 16 bits a channel:
   // the cell's, or each channel's value at its bits scaled to 16.
   std::array<unsigned, 3> held(const std::array<unsigned, 3> &rgb) const
   {
      if (visual_of->c_class == PseudoColor)
         return cell_colour(unsigned(pixel(visual_of, rgb)));
      std::array<unsigned, 3> colour;
      for (int c = 0; c < 3; c++) {
         int shift, bits;
         channel(visual_of, c, &shift, &bits);
         colour[c] = (rgb[c] >> (8 - bits)) * 0xffff / ((1u << bits) - 1);
      }
      return colour;
   }
   static void channel(const Visual *v, int c, int *shift, int *bits)
   {
      const unsigned long mask = c == 0 ? v->red_mask : c == 1 ? v->green_mask : v->blue_mask;
      *shift = *bits = 0;
      while (!(mask >> *shift & 1))
         ++*shift;
      while (mask >> (*shift + *bits) & 1)
         ++*bits;
   }
};

// Whether the read-back shows at (x, y) the colour the server holds, at
// the bits the image says the screen holds.
bool shows(const ShownImage &image, int x, int y, const std::array<unsigned, 3> &held)
{
   const std::array<uint16_t, 3> shown = image.colour(image.value(x, y));
   for (int c = 0; c < 3; c++) {
      const int bits = image.bits[c];
      if (bits <= 0 || bits > 16 || unsigned(shown[c]) >> (16 - bits) != held[c] >> (16 - bits))
         return false;
   }
   return true;
}

TEST(XScreenReadback, AWindowIsReadAsTheScreenShowsItAtEveryDepth)
{
   const struct {
      const char *screen;
      int x, y;
      const char *kind;
      int shown_w, shown_h;  // of the frame, on the 1024x768 screen
   } cases[] = {
       {"1024x768x24", 100, 50, "24-bit TrueColor", 640, 480},
       {"1024x768x16", 100, 50, "16-bit TrueColor", 640, 480},
       {"1024x768x8", 100, 50, "8-bit PseudoColor", 640, 480},
       {"1024x768x24", 800, 600, "24-bit TrueColor", 224, 168},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.screen) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
      Xvfb server(c.screen);
      ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
      DrawnWindow drawn(server.display(), c.x, c.y);
      ASSERT_NE(drawn.display, nullptr);
      ShownImage image;
      bool saved = false;
      int awaited = 0;
      const std::string why = read_back_x_screen(
          drawn.display, drawn.window, frame_w, frame_h, [&] { return ++awaited > 0; }, &saved, &image);
      ASSERT_EQ(why, "");
      EXPECT_EQ(awaited, 1);
      EXPECT_TRUE(saved);
      EXPECT_EQ(image.screen, c.kind);
      EXPECT_EQ(image.read_note, "");
      EXPECT_EQ(image.unsettled, "");
      EXPECT_EQ(image.width, frame_w);
      EXPECT_EQ(image.height, frame_h);
      EXPECT_EQ(image.left, 0);
      EXPECT_EQ(image.top, 0);
      ASSERT_EQ(image.shown_width, c.shown_w);
      ASSERT_EQ(image.shown_height, c.shown_h);
      int wrong = 0;
      for (int y = 0; y < c.shown_h; y++)
         for (int x = 0; x < c.shown_w; x++)
            wrong += !shows(image, x, y, drawn.held(drawn_colour(x, y)));
      EXPECT_EQ(wrong, 0);
      EXPECT_FALSE(image.on_screen(c.shown_w, 0));
   }
}

// What covers the frame is what the screen shows, and a cover mapped while
// the save is awaited is found: the screen is read again after it.
TEST(XScreenReadback, ACoverMappedWhileTheSaveIsAwaitedIsRead)
{
   Xvfb server("1024x768x24");
   ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
   DrawnWindow drawn(server.display(), 0, 0);
   ASSERT_NE(drawn.display, nullptr);
   Display *other = XOpenDisplay(server.display().c_str());
   ASSERT_NE(other, nullptr);
   XSetWindowAttributes attributes = {};
   attributes.override_redirect = True;
   attributes.background_pixel = WhitePixel(other, DefaultScreen(other));
   const Window cover = XCreateWindow(other, DefaultRootWindow(other), 200, 100, 50, 40, 0, CopyFromParent,
                                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                      &attributes);
   ShownImage image;
   bool saved = false;
   const std::string why = read_back_x_screen(
       drawn.display, drawn.window, frame_w, frame_h,
       [&] {
          XMapWindow(other, cover);
          XSync(other, False);
          return true;
       },
       &saved, &image);
   ASSERT_EQ(why, "");
   EXPECT_TRUE(saved);
   int covered = 0, wrong = 0;
   for (int y = 0; y < frame_h; y++)
      for (int x = 0; x < frame_w; x++) {
         const bool under = x >= 200 && x < 250 && y >= 100 && y < 140;
         covered += under && shows(image, x, y, {0xffff, 0xffff, 0xffff});
         wrong += !under && !shows(image, x, y, drawn.held(drawn_colour(x, y)));
      }
   EXPECT_EQ(covered, 50 * 40) << "the cover mapped during the save was not read";
   EXPECT_EQ(wrong, 0);
   XCloseDisplay(other);
}

}  // namespace
