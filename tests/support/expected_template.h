// The template, its palette and its file as the documented layout gives
// them, worked out here independently of the drawing code.
#ifndef TEST_SKIN_EXPECTED_TEMPLATE_H
#define TEST_SKIN_EXPECTED_TEMPLATE_H

#include <array>
#include <cstdint>
#include <vector>

const int width = 640;
const int height = 480;

// Palette index of every pixel, row by row from the top. Glyph boxes are
// the library's font drawn on a scratch bitmap; the library must be started.
std::vector<uint8_t> expected_pixels();

// 6-bit levels (red, green, blue) of all 256 entries after the grey ramp;
// with_ramp false gives the library's default palette as documented.
std::vector<std::array<int, 3>> expected_palette(bool with_ramp = true);

// The whole saved file, byte for byte.
std::vector<uint8_t> expected_file();

#endif
