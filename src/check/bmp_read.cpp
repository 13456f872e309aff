// Decoding an 8-bit BMP; see the header. Every field is read little-endian
// from the bytes, and every offset checked against their length.
#include "check/bmp_read.h"

#include "check/bmp_layout.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>

namespace {

// Turns the bytes of a BMP file into a SavedImage: the header fields are checked first, then the
// palette's and pixels' extents against the file's length, and only then are colours and rows
// copied out. le() is given no length to check against, so the size test that opens decode_bmp
// must come before any read through it.
uint32_t le(const std::vector<unsigned char> &file, size_t at, int width)
{
   return bmp::read_le(file.data(), at, width);
}

// The information header may be longer than the 40 bytes read here.
const size_t file_header = bmp::file_header_size;
const size_t smallest_info_header = bmp::info_header_size;

}  // namespace

const char *decode_bmp(const std::vector<unsigned char> &file, SavedImage *image)
{
   if (file.size() < file_header + smallest_info_header)
      return "cut short";
   if (file[0] != 'B' || file[1] != 'M')
      return "not a BMP file";
   const uint32_t pixels_at = le(file, bmp::pixels_offset_field, 4);
   const uint32_t info_size = le(file, bmp::info_size_field, 4);
   const int32_t width = static_cast<int32_t>(le(file, bmp::width_field, 4));
   const int32_t stored_height = static_cast<int32_t>(le(file, bmp::height_field, 4));
   const uint32_t bits = le(file, bmp::bits_field, 2);
   const uint32_t compression = le(file, bmp::compression_field, 4);
   uint32_t colours = le(file, bmp::colours_used_field, 4);
   if (info_size < smallest_info_header || bits != 8 || compression != 0)
      return "not an uncompressed 8-bit BMP file";
   if (colours == 0)
      colours = 256;
   // Widened before negating, since the lowest 32-bit value has no positive counterpart in 32
   // bits; it then fails the limit below.
   const int64_t height = stored_height < 0 ? -int64_t(stored_height) : stored_height;
   if (width <= 0 || height == 0 || width > 65536 || height > 65536 || colours > 256)
      return "not an image of a size or palette it can hold";

   const size_t palette_at = file_header + info_size;
   const size_t row = bmp::row_size(size_t(width), 8);
   // The palette must end before the pixels begin: with a 40-byte information header and 256
   // colours it runs from 54 to 1078, the lowest pixel offset accepted.
   if (palette_at + 4 * size_t(colours) > file.size() || pixels_at < palette_at + 4 * size_t(colours) ||
       pixels_at + row * size_t(height) > file.size())
      return "cut short";

   image->width = width;
   image->height = static_cast<int>(height);
   // Entries are stored blue, green, red and a fourth byte skipped here, so c = 0 takes offset 2.
   // Entries past the file's count become black.
   for (uint32_t i = 0; i < 256; i++)
      for (int c = 0; c < 3; c++)
         image->palette[i][c] = i < colours ? file[palette_at + 4 * i + 2 - c] : 0;
   image->pixels.resize(size_t(width) * size_t(height));
   // Of 480 bottom-up rows, y = 0 is stored row 479. A bad index returns with the image partly
   // filled, so use it only when the result is null.
   for (int64_t y = 0; y < height; y++) {
      // Bottom-up unless the stored height is negative.
      const int64_t stored_row = stored_height < 0 ? y : height - 1 - y;
      const unsigned char *from = file.data() + pixels_at + row * size_t(stored_row);
      unsigned char *to = image->pixels.data() + size_t(y) * size_t(width);
      memcpy(to, from, size_t(width));
      // With a full palette no index can be outside it.
      if (colours < 256 && std::any_of(to, to + width, [&](unsigned char i) { return i >= colours; }))
         return "a pixel outside the palette";
   }
   return nullptr;
}
