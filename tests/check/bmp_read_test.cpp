// The program's own BMP reader: the documented file decodes to the
// documented pixels and palette, and every way a file can be other than an
// uncompressed 8-bit BMP is refused.
#include "check/bmp_read.h"

#include "support/expected_template.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

std::vector<unsigned char> documented_file()
{
   const std::vector<uint8_t> bytes = expected_file();
   return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// BMP numbers are stored low byte first: 300 becomes 44, 1, 0, 0. The four bytes must already
// exist in the file, which is not grown here.
void put32(std::vector<unsigned char> *file, size_t at, uint32_t value)
{
   for (int i = 0; i < 4; i++)
      (*file)[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

TEST(DecodeBmp, TheDocumentedFileGivesTheTemplateAndItsPalette)
{
   SavedImage image;
   ASSERT_EQ(decode_bmp(documented_file(), &image), nullptr);
   EXPECT_EQ(image.width, 640);
   EXPECT_EQ(image.height, 480);
   const std::vector<uint8_t> pixels = expected_pixels();
   // With both ends given, std::equal also fails when the two images differ in length.
   EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), image.pixels.begin(), image.pixels.end()));
   const auto levels = expected_palette();
   // The expected levels run from 0 to 63 and the decoded ones from 0 to 255, rounded down: 63
   // gives 255, 16 gives 64.
   for (int i = 0; i < 256; i++)
      for (int c = 0; c < 3; c++)
         ASSERT_EQ(image.palette[i][c], levels[i][c] * 255 / 63) << "entry " << i << " channel " << c;
}

// Stored top-down (a negative height), the rows read the same.
TEST(DecodeBmp, ATopDownFileReadsTheSame)
{
   const std::vector<unsigned char> file = documented_file();
   std::vector<unsigned char> top_down = file;
   // Byte 22 holds the height; the cast keeps the two's complement bits, so the file says -480.
   put32(&top_down, 22, static_cast<uint32_t>(-480));
   // Row 0 of the new file comes from row 479 of the old one, the last stored, because a positive
   // height means bottom row first. Headers and palette stay as copied.
   for (int y = 0; y < 480; y++)
      std::memcpy(&top_down[1078 + 640 * y], &file[1078 + 640 * (479 - y)], 640);
   SavedImage a, b;
   ASSERT_EQ(decode_bmp(file, &a), nullptr);
   ASSERT_EQ(decode_bmp(top_down, &b), nullptr);
   EXPECT_EQ(a.pixels, b.pixels);
}

// A row of 3 pixels is padded to 4 bytes; a small palette leaves the rest 0.
TEST(DecodeBmp, RowsArePaddedToFourBytes)
{
   // Headers, two palette entries and two padded rows: 54 + 8 + 8 = 70 bytes, with the pixels
   // starting at byte 62.
   std::vector<unsigned char> file(54 + 4 * 2 + 4 * 2, 0);
   file[0] = 'B';
   file[1] = 'M';
   put32(&file, 10, 54 + 8);
   put32(&file, 14, 40);
   put32(&file, 18, 3);
   put32(&file, 22, 2);
   file[26] = 1;
   file[28] = 8;
   put32(&file, 46, 2);
   const unsigned char palette[] = {0, 0, 255, 0, 255, 0, 0, 0};  // red, then blue
   std::memcpy(&file[54], palette, sizeof palette);
   // The top row, 0 1 0, is stored second and must come out first. A 9 read as a pixel would spoil
   // the result, as the palette has just entries 0 and 1.
   const unsigned char rows[] = {1, 0, 1, 9, 0, 1, 0, 9};  // bottom row first, 9 is padding
   std::memcpy(&file[62], rows, sizeof rows);
   SavedImage image;
   ASSERT_EQ(decode_bmp(file, &image), nullptr);
   EXPECT_EQ(image.pixels, std::vector<unsigned char>({0, 1, 0, 1, 0, 1}));
   EXPECT_EQ(image.palette[0][0], 255);
   EXPECT_EQ(image.palette[1][2], 255);
   EXPECT_EQ(image.palette[2][0], 0);
}

TEST(DecodeBmp, WhatIsNoUncompressed8BitFileIsRefused)
{
   // Each change spoils one thing in a good file, and why is the exact message expected. Palette
   // and pixels are placed by the header: the palette runs from byte 54 to 1078, so a cut at 600
   // falls inside it and a pixel offset of 100 points into it. In the last case byte 2000 lies
   // among the pixels, and its 200 is beyond a 16-entry palette.
   const struct {
      const char *name;
      std::function<void(std::vector<unsigned char> *)> change;
      const char *why;
   } cases[] = {
       {"empty", [](auto *f) { f->clear(); }, "cut short"},
       {"cut in the header", [](auto *f) { f->resize(40); }, "cut short"},
       {"cut in the palette", [](auto *f) { f->resize(600); }, "cut short"},
       {"one pixel short", [](auto *f) { f->pop_back(); }, "cut short"},
       {"another signature", [](auto *f) { (*f)[1] = 'A'; }, "not a BMP file"},
       {"24 bits a pixel", [](auto *f) { (*f)[28] = 24; }, "not an uncompressed 8-bit BMP file"},
       {"run-length encoded", [](auto *f) { (*f)[30] = 1; }, "not an uncompressed 8-bit BMP file"},
       {"a short information header", [](auto *f) { (*f)[14] = 12; },
        "not an uncompressed 8-bit BMP file"},
       {"300 palette entries", [](auto *f) { put32(f, 46, 300); },
        "not an image of a size or palette it can hold"},
       {"no width", [](auto *f) { put32(f, 18, 0); }, "not an image of a size or palette it can hold"},
       {"pixels before the palette's end", [](auto *f) { put32(f, 10, 100); }, "cut short"},
       {"a pixel outside a 16-entry palette", [](auto *f) { put32(f, 46, 16); (*f)[2000] = 200; },
        "a pixel outside the palette"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      // A fresh copy for each case, so that no change carries over into the next.
      std::vector<unsigned char> file = documented_file();
      c.change(&file);
      SavedImage image;
      const char *why = decode_bmp(file, &image);
      // Null means the file was accepted; stopping here names the case through the trace.
      ASSERT_NE(why, nullptr);
      EXPECT_STREQ(why, c.why);
   }
}

}  // namespace
