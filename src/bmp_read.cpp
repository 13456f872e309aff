// Decoding an 8-bit BMP; see the header. Every field is read little-endian
// from the bytes, and every offset checked against their length.
#include "bmp_read.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>

namespace {

// Goes from the highest byte down, so the bytes 36 04 00 00 (hex) give 0x436, or 1078. It checks
// no bounds: the caller must know that at + width lies within the file.
uint32_t le(const std::vector<unsigned char> &file, size_t at, int width)
{
   uint32_t value = 0;
   for (int i = width - 1; i >= 0; i--)
      value = value << 8 | file[at + i];
   return value;
}

const size_t file_header = 14;
const size_t smallest_info_header = 40;

}  // namespace

// Returns null on success, else the reason. Use the image only after null: a pixel outside the
// palette is found when part of it is already filled in.
const char *decode_bmp(const std::vector<unsigned char> &file, SavedImage *image)
{
   // Covers the fixed fields read below, the last of which ends at byte 50 of these 54.
   if (file.size() < file_header + smallest_info_header)
      return "cut short";
   if (file[0] != 'B' || file[1] != 'M')
      return "not a BMP file";
   const uint32_t pixels_at = le(file, 10, 4);
   const uint32_t info_size = le(file, 14, 4);
   const int32_t width = static_cast<int32_t>(le(file, 18, 4));
   const int32_t stored_height = static_cast<int32_t>(le(file, 22, 4));
   const uint32_t bits = le(file, 28, 2);
   const uint32_t compression = le(file, 30, 4);
   uint32_t colours = le(file, 46, 4);
   if (info_size < smallest_info_header || bits != 8 || compression != 0)
      return "not an uncompressed 8-bit BMP file";
   if (colours == 0)
      colours = 256;
   // Widened before negating, as the lowest 32-bit value has no positive counterpart in 32 bits.
   const int64_t height = stored_height < 0 ? -int64_t(stored_height) : stored_height;
   if (width <= 0 || height == 0 || width > 65536 || height > 65536 || colours > 256)
      return "not an image of a size or palette it can hold";

   const size_t palette_at = file_header + info_size;
   const size_t row = (size_t(width) + 3) / 4 * 4;
   // Once this holds, the copies below stay inside the file. At 640x480 with 256 colours the
   // pixels may start at 1078 and then end at 308278.
   if (palette_at + 4 * size_t(colours) > file.size() || pixels_at < palette_at + 4 * size_t(colours) ||
       pixels_at + row * size_t(height) > file.size())
      return "cut short";

   image->width = width;
   image->height = static_cast<int>(height);
   // Entries are stored blue, green, red, so 2 - c puts red first. Those past the file's own count
   // become black.
   for (uint32_t i = 0; i < 256; i++)
      for (int c = 0; c < 3; c++)
         image->palette[i][c] = i < colours ? file[palette_at + 4 * i + 2 - c] : 0;
   image->pixels.resize(size_t(width) * size_t(height));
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
