// A palettised BMP file read back by the program's own small reader, so that
// a check of the saved file rests on neither the library's writer nor its
// loader.
#ifndef TEST_SKIN_CHECK_BMP_READ_H
#define TEST_SKIN_CHECK_BMP_READ_H

#include <vector>

// An 8-bit image: its palette as 8-bit red, green and blue, and a palette
// index per pixel, row by row from the top.
struct SavedImage {
   int width = 0, height = 0;
   unsigned char palette[256][3] = {};
   std::vector<unsigned char> pixels;
};

// Decodes an uncompressed 8-bit BMP file with an information header of 40
// bytes or more, its rows stored bottom-up or top-down and padded to four
// bytes, and up to 256 palette entries (0 meaning 256). Returns null, or
// why the bytes are not such a file (cut short, another kind, a pixel
// outside the palette).
const char *decode_bmp(const std::vector<unsigned char> &file, SavedImage *image);

#endif
