// Screen captures through Xlib, compared with the saved file. A true-colour
// visual gives each pixel's colour by its masks; on an 8-bit visual a pixel
// is an index into the colormap the server has installed, which is what the
// screen shows.
#include "support/screen_capture.h"

#include "support/expected_template.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

// What a window shows, 8 bits per channel, and how far a channel may be off
// at the visual's precision.
struct Image {
   int w = 0, h = 0;
   std::vector<unsigned char> rgb;
   int tolerance = 1;
   const unsigned char *at(int x, int y) const { return &rgb[3 * (y * w + x)]; }
};

int mask_bits(unsigned long mask)
{
   int bits = 0;
   for (; mask; mask >>= 1)
      bits += mask & 1;
   return bits;
}

// One channel of a true-colour pixel, scaled to 8 bits.
unsigned char channel(unsigned long pixel, unsigned long mask)
{
   int shift = 0;
   while (mask && !((mask >> shift) & 1))
      shift++;
   const unsigned long max = mask >> shift;
   return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / max);
}

Image capture(Display *display, Window window)
{
   XWindowAttributes attributes;
   if (!XGetWindowAttributes(display, window, &attributes))
      return {};
   XImage *shot = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
   if (!shot)
      return {};
   Image image;
   image.w = attributes.width;
   image.h = attributes.height;
   image.rgb.resize(3 * image.w * image.h);
   const Visual *visual = attributes.visual;
   std::vector<XColor> colours;
   if (visual->c_class == PseudoColor || visual->c_class == StaticColor) {
      int installed = 0;
      Colormap *maps = XListInstalledColormaps(display, window, &installed);
      colours.resize(visual->map_entries);
      for (size_t i = 0; i < colours.size(); i++)
         colours[i].pixel = i;
      XQueryColors(display, installed ? maps[0] : attributes.colormap, colours.data(), colours.size());
      if (maps)
         XFree(maps);
      image.tolerance = 4;  // 6-bit levels, as the library sets them
   } else {
      const int bits = std::min({mask_bits(visual->red_mask), mask_bits(visual->green_mask),
                                 mask_bits(visual->blue_mask)});
      image.tolerance = bits >= 8 ? 1 : (256 >> bits) + 1;
   }
   for (int y = 0; y < image.h; y++)
      for (int x = 0; x < image.w; x++) {
         const unsigned long pixel = XGetPixel(shot, x, y);
         unsigned char *out = &image.rgb[3 * (y * image.w + x)];
         if (!colours.empty()) {
            const XColor &c = colours[pixel < colours.size() ? pixel : 0];
            out[0] = c.red >> 8;
            out[1] = c.green >> 8;
            out[2] = c.blue >> 8;
         } else {
            out[0] = channel(pixel, visual->red_mask);
            out[1] = channel(pixel, visual->green_mask);
            out[2] = channel(pixel, visual->blue_mask);
         }
      }
   XDestroyImage(shot);
   return image;
}

bool near(const unsigned char *shown, const unsigned char *bgr, int tolerance)
{
   for (int c = 0; c < 3; c++)
      if (std::abs(int(shown[c]) - int(bgr[2 - c])) > tolerance)
         return false;
   return true;
}

// The top-left corner of the 640x480 frame: the first white pixel with white
// at the far ends of its top row and left column.
bool find_frame(const Image &screen, int *left, int *top)
{
   const unsigned char white[3] = {255, 255, 255};
   auto is_white = [&](int x, int y) { return near(screen.at(x, y), white, screen.tolerance); };
   for (int y = 0; y + height <= screen.h; y++)
      for (int x = 0; x + width <= screen.w; x++)
         if (is_white(x, y) && is_white(x + width - 1, y) && is_white(x, y + height - 1) &&
             is_white(x + width - 1, y + height - 1)) {
            *left = x;
            *top = y;
            return true;
         }
   return false;
}

// How many frame pixels differ from the colour the file's palette gives
// their index by more than the screen's precision allows.
int screen_mismatches(const Image &screen, const std::string &file, std::string *first)
{
   int left, top;
   if (!find_frame(screen, &left, &top)) {
      *first = "no 640x480 frame on the screen";
      return width * height;
   }
   const auto *bytes = reinterpret_cast<const unsigned char *>(file.data());
   int wrong = 0;
   for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
         const unsigned char index = bytes[1078 + (height - 1 - y) * width + x];
         if (!near(screen.at(left + x, top + y), bytes + 54 + 4 * index, screen.tolerance) &&
             wrong++ == 0)
            *first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
   return wrong;
}

}  // namespace

int shown_mismatches(const std::string &display_name, const std::string &window,
                     const std::string &file, std::string *first)
{
   Display *display = XOpenDisplay(display_name.c_str());
   if (!display) {
      *first = "cannot open the display";
      return width * height;
   }
   const Window target = window == "root" ? DefaultRootWindow(display) : std::stoul(window);
   int wrong = width * height;
   for (int attempt = 0; attempt < 100 && wrong != 0; attempt++) {
      if (attempt > 0)
         usleep(100000);
      const Image screen = capture(display, target);
      if (screen.w == 0) {
         *first = "no screen capture";
         continue;
      }
      wrong = screen_mismatches(screen, file, first);
   }
   XCloseDisplay(display);
   return wrong;
}
