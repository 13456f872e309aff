/*
 * Checks encode_bmp on a real drawing: encode_template draws the template on a memory bitmap, sets
 * the palette that goes with it and hands both over. The result is compared with expected_file
 * byte by byte, then at chosen offsets, and a 32-bit bitmap must be refused.
 */
#include "bmp.h"

#include "expected_template.h"
#include "palette.h"
#include "template.h"

#include <allegro.h>
#include <gtest/gtest.h>

namespace {

// The template drawn and completed on a memory bitmap, with its palette.
std::vector<unsigned char> encode_template()
{
   BITMAP *bmp = create_bitmap(width, height);
   clear_bitmap(bmp);
   draw_template(bmp);
   set_palette(default_palette);
   set_grey_ramp();
   draw_colour_strip(bmp);
   PALETTE pal;
   get_palette(pal);

   std::vector<unsigned char> file;
   EXPECT_EQ(encode_bmp(bmp, pal, &file), nullptr);
   destroy_bitmap(bmp);
   return file;
}

TEST(EncodeBmp, GivesTheDocumentedFileByteForByte)
{
   const std::vector<unsigned char> file = encode_template();
   const std::vector<uint8_t> expected = expected_file();
   // Headers of 54 bytes, 256 palette entries of 4 bytes and 640 x 480 pixels: 54 + 1024 + 307200
   // = 308278.
   ASSERT_EQ(file.size(), 308278u);
   for (size_t i = 0; i < expected.size(); i++)
      ASSERT_EQ(int(file[i]), int(expected[i])) << "byte " << i;
}

TEST(EncodeBmp, DocumentedCheckPoints)
{
   const std::vector<unsigned char> file = encode_template();
   ASSERT_EQ(file.size(), 308278u);
   auto bytes = [&](size_t at, size_t n) {
      return std::vector<int>(file.begin() + at, file.begin() + at + n);
   };
   EXPECT_EQ(bytes(0, 2), std::vector<int>({'B', 'M'}));
   EXPECT_EQ(bytes(38, 8), std::vector<int>(8, 0));  // no resolution
   // Entry 12 starts at byte 102. Entries are stored blue, green, red, zero, so this one is a
   // light red.
   EXPECT_EQ(bytes(54 + 4 * 12, 4), std::vector<int>({85, 85, 255, 0}));
   EXPECT_EQ(bytes(54 + 4 * 16 + 4, 4), std::vector<int>({20, 20, 20, 0}));  // level 5
   EXPECT_EQ(bytes(54 + 4 * 192, 4), std::vector<int>({0, 0, 0, 0}));
   EXPECT_EQ(bytes(54 + 4 * 208, 4), std::vector<int>({64, 64, 64, 0}));  // level 16
   EXPECT_EQ(bytes(54 + 4 * 255, 4), std::vector<int>({255, 255, 255, 0}));
   EXPECT_EQ(file[1078], 15);  // bottom-left pixel, on the frame
}

TEST(EncodeBmp, RefusesABitmapItCannotStoreAsEightBit)
{
   // create_bitmap uses the current colour depth, so 32 is set for this one call and 8 put back
   // straight after.
   set_color_depth(32);
   BITMAP *bmp = create_bitmap(8, 8);
   set_color_depth(8);
   ASSERT_NE(bmp, nullptr);
   PALETTE pal;
   get_palette(pal);
   std::vector<unsigned char> file;
   EXPECT_STREQ(encode_bmp(bmp, pal, &file), "the library's BMP writer failed");
   destroy_bitmap(bmp);
}

}  // namespace
