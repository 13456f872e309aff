// The documented template, palette and file, built from their stated rules.
#include "support/expected_template.h"

#include <allegro.h>

#include <string>

namespace {

// The glyph grid's labels, row by row.
const std::string labels = "ABCDEFGHIJKLMNOPQRSTUVWXYZ:., \"'XXX";

// The order of the tests matters: frame lines win over all else, then the black panels, and what
// is left gets stripes.
int backdrop(int x, int y)
{
   // Frame lines: around the screen, doubled between the regions.
   if (y == 0 || y == 479 || x == 0 || x == 319 || x == 320 || x == 639)
      return 15;
   if (x >= 320 && (y == 319 || y == 320))
      return 15;
   // Panels.
   if ((x >= 31 && x <= 287 && y >= 31 && y <= 447) ||
       (x >= 351 && x <= 607 && y >= 31 && y <= 287) ||
       (x >= 351 && x <= 607 && y >= 351 && y <= 447))
      return 0;
   // Stripes, 4 wide along x + y, each region with its own phase.
   if (x < 320)
      return ((x + y) & 4) ? 1 : 0;
   if (y < 320)
      return ((x + y) & 4) ? 0 : 2;
   // At (330, 330) the sum less 7 is 653, whose bit 2 is set, so the pixel is 3; at (330, 333) it
   // is 656, so 0.
   return ((x + y - 7) & 4) ? 3 : 0;
}

void put_glyphs(std::vector<uint8_t> *pixels)
{
   BITMAP *glyph = create_bitmap(8, 8);
   for (int n = 0; n < 35; n++) {
      clear_bitmap(glyph);
      textout_ex(glyph, font, labels.substr(n, 1).c_str(), 0, 0, 12, 0);
      // Cells are 9 by 17 apart, starting one pixel inside the first grid lines: n = 34 is column
      // 4, row 6, so (389, 135). The 8x8 box covers the top half of the cell; the lower eight rows
      // keep the panel's 0.
      const int left = 353 + 9 * (n % 5);
      const int top = 33 + 17 * (n / 5);
      for (int y = 0; y < 8; y++)
         for (int x = 0; x < 8; x++)
            (*pixels)[(top + y) * width + left + x] =
                static_cast<uint8_t>(getpixel(glyph, x, y));
   }
   destroy_bitmap(glyph);
}

// Appends the lowest byte first, as BMP headers need: 1078 in four bytes becomes 54, 4, 0, 0.
void put_le(std::vector<uint8_t> *file, unsigned long value, int bytes)
{
   for (int i = 0; i < bytes; i++)
      file->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// Builds the picture in layers, each overwriting the one before: backdrop, grid lines, glyphs,
// colour strip. The strip's last row, 288, lies below the panel and so replaces a row of stripes.
std::vector<uint8_t> expected_pixels()
{
   std::vector<uint8_t> pixels(width * height);
   for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
         pixels[y * width + x] = static_cast<uint8_t>(backdrop(x, y));

   // Grid lines.
   for (int y = 32; y <= 151; y++)
      for (int x = 352; x <= 397; x++)
         if ((x - 352) % 9 == 0 || (y - 32) % 17 == 0)
            pixels[y * width + x] = 10;

   put_glyphs(&pixels);

   // Colour strip.
   for (int y = 273; y <= 288; y++)
      for (int i = 0; i < 256; i++)
         pixels[y * width + 352 + i] = static_cast<uint8_t>(i);
   return pixels;
}

std::vector<std::array<int, 3>> expected_palette(bool with_ramp)
{
   // Entries are appended in index order, so each group's size fixes where the next one starts: 16
   // colours, 16 greys, 216 hues, 7 blacks and a white make 256.
   std::vector<std::array<int, 3>> pal = {
       {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
   };
   for (int g : {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63})
      pal.push_back({g, g, g});

   const int blocks[9][5] = {
       {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
       {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
       {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
   };
   // The hue circle as indices into a block's five levels.
   const int circle[24][3] = {
       {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
       {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
       {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
       {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
   };
   // Nine blocks of 24 hues fill entries 32 to 247. Entry 33 is the first block's second hue, {1,
   // 0, 4}, which picks the levels {16, 0, 63}.
   for (const auto &levels : blocks)
      for (const auto &c : circle)
         pal.push_back({levels[c[0]], levels[c[1]], levels[c[2]]});

   for (int i = 248; i <= 254; i++)
      pal.push_back({0, 0, 0});
   pal.push_back({63, 63, 63});

   // The ramp replaces entries 192 to 255, so it covers the last 56 hues as well as the blacks and
   // the white.
   if (with_ramp)
      for (int k = 0; k < 64; k++)
         pal[192 + k] = {k, k, k};
   return pal;
}

std::vector<uint8_t> expected_file()
{
   std::vector<uint8_t> file = {'B', 'M'};
   // The sizes have to agree: 14 + 40 bytes of headers and 256 * 4 of palette put the pixels at
   // 1078, and 307200 pixels more make 308278.
   put_le(&file, 308278, 4);
   put_le(&file, 0, 2);
   put_le(&file, 0, 2);
   put_le(&file, 1078, 4);
   put_le(&file, 40, 4);
   put_le(&file, 640, 4);
   put_le(&file, 480, 4);
   put_le(&file, 1, 2);
   put_le(&file, 8, 2);
   put_le(&file, 0, 4);
   put_le(&file, 307200, 4);
   put_le(&file, 0, 4);
   put_le(&file, 0, 4);
   put_le(&file, 256, 4);
   put_le(&file, 256, 4);

   // Each 6-bit level k as floor(k * 255 / 63): blue, green, red, 0.
   for (const auto &rgb : expected_palette()) {
      // Integer division gives the floor: level 42 becomes 170, and level 5 becomes 20.
      for (int channel : {2, 1, 0})
         file.push_back(static_cast<uint8_t>(rgb[channel] * 255 / 63));
      file.push_back(0);
   }

   const std::vector<uint8_t> pixels = expected_pixels();
   // Rows go in from the bottom up, and need no padding because 640 is a multiple of 4.
   for (int y = height - 1; y >= 0; y--)
      file.insert(file.end(), pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
   return file;
}
