// What the screen shows of the 640x480 frame, as a platform reads it back
// from the display itself (never from the graphics library's copy of it),
// for the check to compare with the saved file.
#ifndef TEST_SKIN_CHECK_SHOWN_IMAGE_H
#define TEST_SKIN_CHECK_SHOWN_IMAGE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The part of the frame that is on the screen (a rectangle, at left, top),
// the screen's pixel values there, and how a value becomes a colour: by
// channel masks (TrueColor), or by the colormap's colour of each value
// shown (any other visual, a palette), for the value's bits in value_mask.
// Colours are 16 bits a channel (red, green, blue), of which the top
// bits[c] are what the screen holds.
struct ShownImage {
   int width = 0, height = 0;
   int left = 0, top = 0, shown_width = 0, shown_height = 0;
   // The values of the part on the screen, row by row, each row stride
   // values after the last, in storage kept with them: 32 bits each, or,
   // where bytes or words is set instead, 8 or 16 bits each (an 8-bit or a
   // 16-bit screen's, as read).
   const uint32_t *values = nullptr;
   const uint8_t *bytes = nullptr;
   const uint16_t *words = nullptr;
   size_t stride = 0;
   std::shared_ptr<const void> storage;
   bool true_colour = true;
   uint32_t masks[3] = {};
   uint32_t value_mask = ~0u;
   std::map<uint32_t, std::array<uint16_t, 3>> colormap;
   int bits[3] = {};
   std::string screen;        // its depth and kind, as "24-bit TrueColor"
   bool from_window = false;  // read from the program's window, not the whole screen
   bool composited = false;   // a compositing manager paints the screen
   // Why what was read is no still picture to compare (the screen was still
   // changing when the reads' time was up), or empty.
   std::string unsettled;

   bool on_screen(int x, int y) const
   {
      return x >= left && x < left + shown_width && y >= top && y < top + shown_height;
   }
   // The value at (x, y) of the frame, which must be on the screen.
   uint32_t value(int x, int y) const
   {
      const size_t at = size_t(y - top) * stride + size_t(x - left);
      return bytes ? bytes[at] : words ? words[at] : values[at];
   }
   // The colour the screen shows for value, as the X server reports it: a
   // TrueColor channel of n bits scaled to 16 as the server scales it.
   std::array<uint16_t, 3> colour(uint32_t value) const;
};

// Waits for the save of the file to end (await_save() tells whether it
// succeeded, into *saved) and reads back the width x height frame as the
// screen shows it once the save is over, after the library's drawing has
// reached it. A platform may read the screen while the save goes on, and
// again once it is over where the screen has changed meanwhile. Each
// platform defines it (see run/platform.h). Returns an empty string, or
// why the screen cannot be read back.
std::string read_back_screen(int width, int height, const std::function<bool()> &await_save,
                             bool *saved, ShownImage *image);

#endif
