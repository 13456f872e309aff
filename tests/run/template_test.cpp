/*
 * Checks the drawn template pixel by pixel, and the labels of its glyph cells. The fixture draws
 * the template into a new memory bitmap for each of its tests, which read it back with getpixel:
 * one compares the whole picture with the independently built one, others pin down edges, stripe
 * period and glyph cells. The label tests need no bitmap.
 */
#include "run/template.h"

#include "support/expected_template.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The box of the colour strip, which expected_pixels() fills in but draw_template() does not draw,
// so the full comparison has to skip it.
bool in_strip(int x, int y)
{
   return x >= 352 && x <= 607 && y >= 273 && y <= 288;
}

class TemplateTest : public testing::Test {
protected:
   void SetUp() override
   {
      bmp = create_bitmap(width, height);
      ASSERT_NE(bmp, nullptr);
      clear_bitmap(bmp);
      ASSERT_TRUE(draw_template(bmp));
   }
   void TearDown() override { destroy_bitmap(bmp); }

   BITMAP *bmp = nullptr;
};

TEST_F(TemplateTest, EveryPixelFollowsTheLayout)
{
   const std::vector<uint8_t> expected = expected_pixels();
   int wrong = 0;
   for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
         if (!in_strip(x, y) && getpixel(bmp, x, y) != expected[y * width + x]) {
            if (wrong++ < 10)
               ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << getpixel(bmp, x, y)
                             << ", expected " << int(expected[y * width + x]);
         }
   EXPECT_EQ(wrong, 0);
}

TEST_F(TemplateTest, EdgeCasePixels)
{
   // (330, 6) sums to 336, whose bit 2 is clear, so it shows 2; (330, 3) sums to 333, where it is
   // set, so it shows 0. The last grid lines are at 352 + 5 * 9 = 397 and 32 + 7 * 17 = 151.
   const struct {
      int x, y, index;
   } cases[] = {
       {1, 1, 0},     {5, 1, 1},     {30, 30, 1},     {31, 31, 0},   // left stripes, panel corner
       {330, 6, 2},   {330, 3, 0},   {321, 1, 2},                    // top-right stripes
       {330, 330, 3}, {330, 333, 0},                                 // bottom-right stripes
       {319, 100, 15}, {320, 100, 15}, {400, 319, 15}, {400, 320, 15},  // double frame lines
       {0, 240, 15},  {639, 240, 15}, {320, 0, 15},   {100, 479, 15},
       {352, 32, 10}, {397, 151, 10}, {398, 151, 0},  {352, 152, 0},  // grid corners
       {287, 447, 0}, {288, 447, 1},  {607, 287, 0},  {351, 351, 0},
   };
   for (const auto &c : cases)
      EXPECT_EQ(getpixel(bmp, c.x, c.y), c.index) << "at (" << c.x << ", " << c.y << ")";
}

TEST_F(TemplateTest, StripesAreFourWideAndRepeatEveryEight)
{
   // Along a row of each region the value changes every 4 pixels.
   for (int x0 : {1, 321})
      for (int y : {10, 200, 400}) {
         // Clear of the frame and the panels.
         for (int x = x0; x < x0 + 14; x++) {
            // The furthest pixel read is x0 + 21, so 342 on the right, short of the panel at 351.
            EXPECT_EQ(getpixel(bmp, x, y), getpixel(bmp, x + 8, y)) << x << "," << y;
            EXPECT_NE(getpixel(bmp, x, y), getpixel(bmp, x + 4, y)) << x << "," << y;
         }
      }
}

TEST_F(TemplateTest, GlyphCells)
{
   // Cell n starts one pixel inside its grid lines: n = 23 is column 3, row 4, so (380, 101).
   // Pixels are gathered row by row, so the first 64 are the glyph's 8x8 box and the other 64 the
   // empty rows below it.
   auto cell_pixels = [&](int n) {
      std::vector<int> pixels;
      for (int y = 0; y < 16; y++)
         for (int x = 0; x < 8; x++)
            pixels.push_back(getpixel(bmp, 353 + 9 * (n % 5) + x, 33 + 17 * (n / 5) + y));
      return pixels;
   };
   for (int n = 0; n < 35; n++) {
      const std::vector<int> pixels = cell_pixels(n);
      std::set<int> glyph_colours(pixels.begin(), pixels.begin() + 64);
      std::set<int> below(pixels.begin() + 64, pixels.end());
      EXPECT_TRUE(glyph_colours == std::set<int>({0, 12}) ||
                  (n == 29 && glyph_colours == std::set<int>({0})))
          << "cell " << n;
      EXPECT_EQ(below, std::set<int>({0})) << "cell " << n;
   }
   // The X cells are drawn alike, and differ from every other letter.
   EXPECT_EQ(cell_pixels(23), cell_pixels(32));
   EXPECT_EQ(cell_pixels(23), cell_pixels(34));
   EXPECT_NE(cell_pixels(23), cell_pixels(24));
}

TEST_F(TemplateTest, LeavesTheDrawingModeSolid)
{
   // The drawing mode is global to the library, so a pattern left set by the template would show
   // in this unrelated fill.
   BITMAP *scratch = create_bitmap(16, 16);
   clear_bitmap(scratch);
   rectfill(scratch, 0, 0, 15, 15, 7);
   for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++)
         ASSERT_EQ(getpixel(scratch, x, y), 7);
   destroy_bitmap(scratch);
}

TEST(GlyphLabel, GivesOneCharacterPerCell)
{
   const struct {
      int n;
      const char *label;
   } cases[] = {
       {0, "A"},   {1, "B"},  {25, "Z"}, {26, ":"}, {27, "."},  {28, ","},
       {29, " "},  {30, "\""}, {31, "'"}, {32, "X"}, {34, "X"},  {1000, "X"},
   };
   for (const auto &c : cases)
      EXPECT_STREQ(glyph_label(c.n), c.label) << "n = " << c.n;
}

TEST(GlyphLabel, ReusesItsBuffer)
{
   // Both calls return the same buffer, so the second changes what first points to; a label has to
   // be used or copied before the next call.
   const char *first = glyph_label(0);
   const char *second = glyph_label(1);
   EXPECT_EQ(first, second);
   EXPECT_STREQ(first, "B");
}

}  // namespace
