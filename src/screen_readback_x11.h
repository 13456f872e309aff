// The screen read back from the X server, as it shows the frame now: from
// the root window at the frame's place, so that whatever covers the frame
// counts, and never from the library's own copy of it. Where the server
// will not read its root (a rootless server refuses), the program's window
// is read instead. Each pixel becomes a colour through the screen's
// visual: its channel masks for TrueColor, the installed colormap for the
// others.
#ifndef TEST_SKIN_SCREEN_READBACK_X11_H
#define TEST_SKIN_SCREEN_READBACK_X11_H

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What the screen shows of a frame: the part of it that is on the screen
// (a rectangle, at left, top), the screen's pixel values there, and how a
// value becomes a colour: by the visual's channel masks (TrueColor), or by
// the colormap's colour of each value shown (any other visual). Colours
// are 16 bits a channel (red, green, blue), of which the top bits[c] are
// what the screen holds.
struct ShownImage {
   int width = 0, height = 0;
   int left = 0, top = 0, shown_width = 0, shown_height = 0;
   // The values of the part on the screen, row by row, each row stride
   // values after the last, in storage kept with them.
   const uint32_t *values = nullptr;
   size_t stride = 0;
   std::shared_ptr<const void> storage;
   bool true_colour = true;
   uint32_t masks[3] = {};
   std::map<uint32_t, std::array<uint16_t, 3>> colormap;
   int bits[3] = {};
   std::string screen;        // its depth and visual, as "24-bit TrueColor"
   bool from_window = false;  // read from the program's window, not the root

   bool on_screen(int x, int y) const
   {
      return x >= left && x < left + shown_width && y >= top && y < top + shown_height;
   }
   // The value at (x, y) of the frame, which must be on the screen.
   uint32_t value(int x, int y) const { return values[size_t(y - top) * stride + size_t(x - left)]; }
   // The colour the screen shows for value.
   std::array<uint16_t, 3> colour(uint32_t value) const;
};

// Reads back the width x height frame that the program's window shows,
// after the library's drawing has reached the server; for one of the
// library's X drivers only. Returns an empty string, or why the screen
// cannot be read back (a server that refuses).
std::string read_back_screen(int width, int height, ShownImage *image);

#endif
