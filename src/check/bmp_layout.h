// The layout of an uncompressed Windows BMP file with a 40-byte information
// header, as the saved file, the program's reader and the picture of a
// check's differences use it, and the little-endian fields it is made of.
#ifndef TEST_SKIN_CHECK_BMP_LAYOUT_H
#define TEST_SKIN_CHECK_BMP_LAYOUT_H

#include <cstddef>
#include <cstdint>

namespace bmp {

// Byte offsets of the header's fields; each is little-endian.
const size_t signature_field = 0;         // "BM"
const size_t file_size_field = 2;         // 4 bytes
const size_t pixels_offset_field = 10;    // 4 bytes
const size_t info_size_field = 14;        // 4 bytes
const size_t width_field = 18;            // 4 bytes
const size_t height_field = 22;           // 4 bytes, negative for rows stored top-down
const size_t planes_field = 26;           // 2 bytes
const size_t bits_field = 28;             // 2 bytes
const size_t compression_field = 30;      // 4 bytes
const size_t image_size_field = 34;       // 4 bytes
const size_t x_resolution_field = 38;     // 4 bytes
const size_t y_resolution_field = 42;     // 4 bytes
const size_t colours_used_field = 46;     // 4 bytes
const size_t important_colours_field = 50;// 4 bytes

// The file header's 14 bytes, then the information header's 40.
const size_t file_header_size = 14;
const size_t info_header_size = 40;
const size_t palette_start = file_header_size + info_header_size;
// An 8-bit file's full palette: 256 entries of blue, green, red and 0.
const size_t palette_entries = 256;
const size_t palette_8_bit_end = palette_start + 4 * palette_entries;

// A row of width pixels of bits_per_pixel each, padded to four bytes.
inline size_t row_size(size_t width, int bits_per_pixel)
{
   return (width * size_t(bits_per_pixel) + 31) / 32 * 4;
}

// The width-byte (1 to 4) little-endian field at data + at.
inline uint32_t read_le(const unsigned char *data, size_t at, int width)
{
   uint32_t value = 0;
   for (int i = width - 1; i >= 0; i--)
      value = value << 8 | data[at + i];
   return value;
}

inline void write_le(unsigned char *data, size_t at, uint32_t value, int width)
{
   for (int i = 0; i < width; i++)
      data[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace bmp

#endif
