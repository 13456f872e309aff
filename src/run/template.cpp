// The template's backdrop: three regions filled through 16x16 stripe tiles,
// the frame lines between and around them, three black panels, and a 5x7
// grid of glyph cells inside the top-right panel.
#include "run/template.h"

#include "run/palette.h"

#include <allegro.h>

namespace {

const int tile_size = 16;

// Glyph grid: 5 columns by 7 rows of cells, 9 pixels apart across and 17
// down, so each cell's interior is 8 pixels wide and 16 high.
const int grid_left = 352;
const int grid_top = 32;
const int grid_columns = 5;
const int grid_rows = 7;
const int grid_right = grid_left + 9 * grid_columns;
const int grid_bottom = grid_top + 17 * grid_rows;

// Frame lines, around the screen and doubled between the regions:
// horizontal ones at row y from x0 to x1, vertical ones at column x from y0
// to y1.
struct HorizontalLine {
   int y, x0, x1;
};
struct VerticalLine {
   int x, y0, y1;
};
const HorizontalLine frame_rows[] = {{0, 0, 639}, {319, 320, 639}, {320, 320, 639}, {479, 0, 639}};
const VerticalLine frame_columns[] = {{0, 0, 479}, {319, 0, 479}, {320, 0, 479}, {639, 0, 479}};

// Black panels, one in each region, by their inclusive corners.
struct Rectangle {
   int x0, y0, x1, y1;
   bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};
const Rectangle black_panels[] = {{31, 31, 287, 447}, {351, 31, 607, 287}, {351, 351, 607, 447}};

// Palette indices of the library's default palette.
const int blue = 1;
const int green = 2;
const int cyan = 3;
const int light_green = 10;
const int light_red = 12;
const int white = 15;

// Sets the tile's stripe pixels, those where (x + y) AND 4 is non-zero, to
// colour and the rest to 0. The drawing mode must be solid, as putpixel
// honours it.
void fill_stripe_tile(BITMAP *tile, int colour)
{
   clear_bitmap(tile);
   for (int y = 0; y < tile_size; y++)
      for (int x = 0; x < tile_size; x++)
         if ((x + y) & 4)
            putpixel(tile, x, y, colour);
}

}  // namespace

bool draw_template(BITMAP *bmp)
{
   // The tiles are never destroyed: the library's drawing state may still
   // refer to them until it shuts down.
   BITMAP *tile_a = create_bitmap(tile_size, tile_size);
   BITMAP *tile_b = create_bitmap(tile_size, tile_size);
   BITMAP *tile_c = create_bitmap(tile_size, tile_size);
   if (!tile_a || !tile_b || !tile_c)
      return false;

   // Left region: tile A copied as it is, blue stripes on black.
   fill_stripe_tile(tile_a, blue);
   drawing_mode(DRAW_MODE_COPY_PATTERN, tile_a, 0, 0);
   rectfill(bmp, 0, 0, 319, 479, blue);

   // Top-right region: green stripes, shifted by 4 along x + y.
   drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
   fill_stripe_tile(tile_b, green);
   drawing_mode(DRAW_MODE_SOLID_PATTERN, tile_b, 0, 4);
   rectfill(bmp, 320, 0, 639, 319, green);

   // Bottom-right region: cyan stripes, shifted by 7 along x + y.
   drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
   fill_stripe_tile(tile_c, green);
   drawing_mode(DRAW_MODE_SOLID_PATTERN, tile_c, 0, 7);
   rectfill(bmp, 320, 320, 639, 479, cyan);

   // Everything from here on is drawn solid.
   drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);

   // Frame lines, horizontal first.
   for (const HorizontalLine &line : frame_rows)
      hline(bmp, line.x0, line.y, line.x1, white);
   for (const VerticalLine &line : frame_columns)
      vline(bmp, line.x, line.y0, line.y1, white);

   // Black panels, one in each region.
   for (const Rectangle &panel : black_panels)
      rectfill(bmp, panel.x0, panel.y0, panel.x1, panel.y1, 0);

   // Grid lines of the glyph cells.
   for (int i = 0; i <= grid_columns; i++)
      vline(bmp, grid_left + 9 * i, grid_top, grid_bottom, light_green);
   for (int j = 0; j <= grid_rows; j++)
      hline(bmp, grid_left, grid_top + 17 * j, grid_right, light_green);

   // One label in the top-left corner of each cell's interior, row by row.
   for (int j = 0; j < grid_rows; j++)
      for (int i = 0; i < grid_columns; i++)
         textout_ex(bmp, font, glyph_label(5 * j + i),
                    grid_left + 9 * i + 1, grid_top + 17 * j + 1, light_red, 0);

   return true;
}

#ifdef __SANITIZE_ADDRESS__
// For the leak checker in a sanitizer build: the tiles' allocation above is
// no leak but stays until the process ends, on purpose.
extern "C" const char *__lsan_default_suppressions()
{
   return "leak:draw_template\n";
}
#endif

TemplatePart template_part(int x, int y)
{
   for (const HorizontalLine &line : frame_rows)
      if (y == line.y && x >= line.x0 && x <= line.x1)
         return TemplatePart::frame;
   for (const VerticalLine &line : frame_columns)
      if (x == line.x && y >= line.y0 && y <= line.y1)
         return TemplatePart::frame;
   if (x >= grid_left && x <= grid_right && y >= grid_top && y <= grid_bottom)
      return TemplatePart::glyph_grid;
   for (const Rectangle &panel : black_panels)
      if (panel.holds(x, y))
         return TemplatePart::panel;
   return TemplatePart::stripes;
}

namespace {

ComparedPart compared_part(int x, int y)
{
   if (colour_strip_entry(x, y) >= 0)
      return ComparedPart::colour_strip;
   switch (template_part(x, y)) {
   case TemplatePart::stripes:
      return ComparedPart::striped_regions;
   case TemplatePart::frame:
      return ComparedPart::frame_lines;
   case TemplatePart::panel:
      return ComparedPart::panels;
   case TemplatePart::glyph_grid:
      return ComparedPart::glyph_grid;
   }
   return ComparedPart::striped_regions;
}

}  // namespace

FrameLayout template_layout()
{
   return {compared_part, colour_strip_entry};
}

const char *glyph_label(int n)
{
   static char label[2];

   if (n >= 0 && n <= 25)
      label[0] = static_cast<char>('A' + n);
   else if (n == 26)
      label[0] = ':';
   else if (n == 27)
      label[0] = '.';
   else if (n == 28)
      label[0] = ',';
   else if (n == 29)
      label[0] = ' ';
   else if (n == 30)
      label[0] = '"';
   else if (n == 31)
      label[0] = '\'';
   else
      label[0] = 'X';
   label[1] = '\0';
   return label;
}
