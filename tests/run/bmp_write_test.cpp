#include "run/bmp_write.h"

#include "support/expected_template.h"
#include "run/palette.h"
#include "run/template.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace {

// The template drawn and completed on a memory bitmap, with its palette.
BITMAP *draw_whole_template(PALETTE pal)
{
   BITMAP *bmp = create_bitmap(width, height);
   clear_bitmap(bmp);
   draw_template(bmp);
   set_palette(default_palette);
   set_grey_ramp();
   draw_colour_strip(bmp);
   get_palette(pal);
   return bmp;
}

std::vector<unsigned char> encode_template()
{
   PALETTE pal;
   BITMAP *bmp = draw_whole_template(pal);
   std::vector<unsigned char> file;
   EXPECT_EQ(encode_bmp(bmp, pal, &file), nullptr);
   destroy_bitmap(bmp);
   return file;
}

TEST(EncodeBmp, GivesTheDocumentedFileByteForByte)
{
   const std::vector<unsigned char> file = encode_template();
   const std::vector<uint8_t> expected = expected_file();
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
   EXPECT_EQ(bytes(54 + 4 * 12, 4), std::vector<int>({85, 85, 255, 0}));
   EXPECT_EQ(bytes(54 + 4 * 16 + 4, 4), std::vector<int>({20, 20, 20, 0}));  // level 5
   EXPECT_EQ(bytes(54 + 4 * 192, 4), std::vector<int>({0, 0, 0, 0}));
   EXPECT_EQ(bytes(54 + 4 * 208, 4), std::vector<int>({64, 64, 64, 0}));  // level 16
   EXPECT_EQ(bytes(54 + 4 * 255, 4), std::vector<int>({255, 255, 255, 0}));
   EXPECT_EQ(file[1078], 15);  // bottom-left pixel, on the frame
}

// The library's writer tells its result through the errno of the thread
// that started the library; that thread's own errors, made while another
// thread encodes, do not make a good file a failure.
TEST(EncodeBmp, AGoodFileIsNoFailureWhateverAnotherThreadDoes)
{
   PALETTE pal;
   BITMAP *bmp = draw_whole_template(pal);
   std::atomic<bool> done{false};
   const char *why = "not run";
   std::vector<unsigned char> file;
   std::thread encoder([&] {
      why = encode_bmp(bmp, pal, &file);
      done = true;
   });
   while (!done)
      errno = EIO;  // as a failed call in this thread would leave it
   encoder.join();
   EXPECT_EQ(why, nullptr) << why;
   const std::vector<uint8_t> expected = expected_file();
   EXPECT_TRUE(std::equal(file.begin(), file.end(), expected.begin(), expected.end()));
   destroy_bitmap(bmp);
}

// What a sink is given, piece by piece; it refuses the piece numbered
// refuse_at (from 1), if any, with EIO.
struct Pieces {
   std::vector<std::vector<unsigned char>> given;
   size_t refuse_at = 0;
};

int take_piece(const unsigned char *bytes, size_t size, void *context)
{
   auto *pieces = static_cast<Pieces *>(context);
   pieces->given.emplace_back(bytes, bytes + size);
   return pieces->given.size() == pieces->refuse_at ? EIO : 0;
}

// Handed on a piece at a time: the header and palette first, whole and
// corrected, then the pixels, in pieces that make up the same file; a
// sink that refuses a piece is told nothing more, and its reason is the
// encoder's.
TEST(EncodeBmp, APieceAtATimeTheHeaderComesFirstAndARefusalEndsIt)
{
   PALETTE pal;
   BITMAP *bmp = draw_whole_template(pal);
   const std::vector<uint8_t> expected = expected_file();

   Pieces whole;
   EXPECT_EQ(encode_bmp(bmp, pal, BmpSink{take_piece, &whole}), nullptr);
   ASSERT_GE(whole.given.size(), 2u);
   EXPECT_EQ(whole.given[0].size(), 1078u) << "the header and palette are not one piece";
   std::vector<unsigned char> joined;
   for (const auto &piece : whole.given) {
      EXPECT_LE(piece.size(), 4096u) << "a piece held more than the encoder's own buffer";
      joined.insert(joined.end(), piece.begin(), piece.end());
   }
   EXPECT_TRUE(std::equal(joined.begin(), joined.end(), expected.begin(), expected.end()));

   for (size_t refused : {size_t(1), size_t(2), whole.given.size()}) {
      SCOPED_TRACE("piece " + std::to_string(refused) + " refused");
      Pieces cut;
      cut.refuse_at = refused;
      EXPECT_STREQ(encode_bmp(bmp, pal, BmpSink{take_piece, &cut}), strerror(EIO));
      EXPECT_EQ(cut.given.size(), refused);
   }
   destroy_bitmap(bmp);
}

TEST(EncodeBmp, RefusesABitmapItCannotStoreAsEightBit)
{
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
