/*
 * Compares the palette left by the grey ramp, and the template with the colour strip drawn over
 * it, with values worked out separately by the expected_template helpers. Each test sets up its
 * own state: one starts from the default palette, the other draws into a cleared memory bitmap.
 */
#include "run/palette.h"

#include "support/expected_template.h"
#include "run/template.h"

#include <allegro.h>
#include <gtest/gtest.h>

namespace {

TEST(GreyRamp, ReplacesOnlyTheTopSixtyFourEntries)
{
   set_palette(default_palette);  // as the mode set leaves it
   set_grey_ramp();
   PALETTE pal;
   get_palette(pal);

   const auto expected = expected_palette();
   for (int i = 0; i < 256; i++) {
      EXPECT_EQ(pal[i].r, expected[i][0]) << "entry " << i;
      EXPECT_EQ(pal[i].g, expected[i][1]) << "entry " << i;
      EXPECT_EQ(pal[i].b, expected[i][2]) << "entry " << i;
   }
   EXPECT_EQ(pal[191].r, default_palette[191].r);
   EXPECT_EQ(pal[192].r, 0);
   EXPECT_EQ(pal[255].b, 63);
}

TEST(ColourStrip, ShowsEveryIndexOverTheTemplate)
{
   BITMAP *bmp = create_bitmap(width, height);
   clear_bitmap(bmp);
   ASSERT_TRUE(draw_template(bmp));
   draw_colour_strip(bmp);

   const std::vector<uint8_t> expected = expected_pixels();
   int wrong = 0;
   for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
         if (getpixel(bmp, x, y) != expected[y * width + x] && wrong++ < 10)
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << getpixel(bmp, x, y);
   EXPECT_EQ(wrong, 0);

   // Inside the strip the index is x - 352, so x = 500 gives 148; the points just outside its box
   // keep what the template drew there.
   const struct {
      int x, y, index;
   } cases[] = {
       {352, 280, 0}, {500, 288, 148}, {607, 273, 255}, {608, 280, 2},
       {352, 272, 0}, {352, 289, 2},   {403, 289, 0},   {351, 280, 0},
   };
   for (const auto &c : cases)
      EXPECT_EQ(getpixel(bmp, c.x, c.y), c.index) << "at (" << c.x << ", " << c.y << ")";
   destroy_bitmap(bmp);
}

}  // namespace
