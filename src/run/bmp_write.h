// The saved image: an 8-bit palettised BMP file made by the library's BMP
// writer, in memory.
#ifndef TEST_SKIN_RUN_BMP_WRITE_H
#define TEST_SKIN_RUN_BMP_WRITE_H

#include <vector>

struct BITMAP;
struct RGB;

// Encodes an 8-bit bitmap with its 256-entry palette as a BMP file into out.
// Each 6-bit level k is stored as floor(k * 255 / 63) and both resolution
// fields are 0. Returns null, or why there is no file: no memory for it, or
// the library's writer failed or produced something other than an
// uncompressed 8-bit BMP with a 256-entry palette.
const char *encode_bmp(BITMAP *bmp, const RGB *pal, std::vector<unsigned char> *out);

#endif
