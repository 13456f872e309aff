// What the screen shows of the 640x480 frame, as a platform reads it back
// from the display itself (never from the graphics library's copy of it),
// for the check to compare with the saved file.
#ifndef TEST_SKIN_CHECK_SHOWN_IMAGE_H
#define TEST_SKIN_CHECK_SHOWN_IMAGE_H

#include <array>
#include <cstddef>
#include <cstdint>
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
   // The screen as the verdict names it ("24-bit TrueColor", "composited
   // 24-bit TrueColor"), and what the verdict must add of how it was read
   // (" (read from ...)"), or empty.
   std::string screen;
   std::string read_note;
   // Why what was read is no still picture to compare (the screen was still
   // changing when the reads' time was up), or empty.
   std::string unsettled;

   // The frame is width x height; of it, the shown_width x shown_height
   // part at left, top is on the screen, with these values (see above),
   // which storage keeps.
   void hold(int frame_width, int frame_height, int at_left, int at_top, int part_width, int part_height,
             const uint32_t *row_values, size_t row_stride, std::shared_ptr<const void> kept);
   void hold(int frame_width, int frame_height, int at_left, int at_top, int part_width, int part_height,
             const uint16_t *row_values, size_t row_stride, std::shared_ptr<const void> kept);
   void hold(int frame_width, int frame_height, int at_left, int at_top, int part_width, int part_height,
             const uint8_t *row_values, size_t row_stride, std::shared_ptr<const void> kept);
   // A value's colour by its channels' masks, of which the screen holds
   // channel_bits each.
   void use_masks(const uint32_t (&channel_masks)[3], const int (&channel_bits)[3]);
   // A value's colour by a palette of count entries (value i shows
   // colours[i]), of which the screen holds significant_bits a channel.
   void use_palette(const std::array<uint16_t, 3> *colours, uint32_t count, int significant_bits);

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
   // The colour the screen shows for value, 16 bits a channel: by the
   // masks, each channel's n bits scaled to 16 (see channel_mask.h); else
   // the palette's.
   std::array<uint16_t, 3> colour(uint32_t value) const;
};

#endif
