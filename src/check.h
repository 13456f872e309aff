// The check that --check asks for: the saved file read back from the disk
// and the screen read back from the display, compared pixel by pixel at the
// palette's precision, with one line of verdict and, where they differ, a
// picture of where.
#ifndef TEST_SKIN_CHECK_H
#define TEST_SKIN_CHECK_H

#include "bmp_read.h"
#include "screen_readback_x11.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Whether a channel the screen shows agrees with the saved file's 8-bit
// channel: reduced to the bits that both sides hold (the palette's 6, or
// fewer where the screen holds fewer), the two are equal. shown holds the
// screen's shown_bits bits on top of 16.
bool channel_agrees(uint16_t shown, int shown_bits, unsigned char saved);

// Where a saved image and what the screen shows differ.
struct Comparison {
   long pixels = 0;
   long differing = 0;
   int first_x = -1, first_y = -1;          // the first differing pixel, row by row
   std::vector<unsigned char> differs;     // per pixel
   // The template's parts that hold differences: the striped regions, the
   // frame lines, the panels, the glyph grid, the colour strip; and which
   // of the strip's palette entries.
   bool in_part[5] = {};
   bool in_entry[256] = {};
};
// shown must be of saved's size.
Comparison compare_images(const SavedImage &saved, const ShownImage &shown);

// The verdict's line, without its line break: that the two agree, or how
// they differ, on which screen.
std::string verdict(const SavedImage &saved, const ShownImage &shown, const Comparison &c,
                    const char *file_name, const char *picture_name);

// A 24-bit BMP file of the saved image dimmed to a third, with every
// differing pixel in magenta, which no dimmed colour reaches.
std::vector<unsigned char> difference_picture(const SavedImage &saved, const Comparison &c);

// The whole check of the 640x480 frame: reads the screen back while the
// save of file_name goes on, then waits for the save (saved_file() tells
// whether it succeeded), reads the file back, prints the verdict on out,
// and saves the picture of the differences as picture_name (by the same
// replacement as the file) or removes one left from an earlier check.
// Returns 0 when they agree, 5 when they differ, 6 when the screen cannot
// be read back; and 3 when the file was not saved, which leaves nothing to
// check.
int check_screen(const std::function<bool()> &saved_file, const char *file_name,
                 const char *picture_name, FILE *out);

#endif
