// The saved image and what the screen shows, compared pixel by pixel at the
// precision both hold.
#ifndef TEST_SKIN_CHECK_COMPARISON_H
#define TEST_SKIN_CHECK_COMPARISON_H

#include "check/bmp_read.h"
#include "check/shown_image.h"

#include <cstdint>
#include <vector>

// Whether a channel the screen shows agrees with the saved file's 8-bit
// channel: reduced to the bits that both sides hold (the palette's 6, or
// fewer where the screen holds fewer), the two are equal. shown holds the
// screen's shown_bits bits on top of 16.
bool channel_agrees(uint16_t shown, int shown_bits, unsigned char saved);

// The template's parts a difference can lie in, as the verdict names them.
enum ComparedPart { striped_regions, frame_lines, panels, glyph_grid, colour_strip, compared_parts };

// Where a saved image and what the screen shows differ.
struct Comparison {
   long pixels = 0;
   long differing = 0;
   int first_x = -1, first_y = -1;       // the first differing pixel, row by row
   std::vector<unsigned char> differs;  // per pixel; empty where none differs
   // The parts that hold differences, and which of the strip's palette
   // entries.
   bool in_part[compared_parts] = {};
   bool in_entry[256] = {};
};

// Where each pixel of the frame lies in the template, for the verdict to
// name: the part that draws it, and the palette entry the colour strip
// shows there (-1 where the strip is not). The template's own (see
// run/template.h).
struct FrameLayout {
   ComparedPart (*part_at)(int x, int y);
   int (*strip_entry_at)(int x, int y);
};

// shown must be of saved's size.
Comparison compare_images(const SavedImage &saved, const ShownImage &shown, const FrameLayout &layout);

#endif
