// The saved image: an 8-bit palettised BMP file made by the library's BMP
// writer, handed on a piece at a time as the writer makes it, or kept in
// memory.
#ifndef TEST_SKIN_RUN_BMP_WRITE_H
#define TEST_SKIN_RUN_BMP_WRITE_H

#include <cstddef>
#include <vector>

struct BITMAP;
struct RGB;

// Where an encoded file goes: put takes the next size bytes and returns 0,
// or the errno of why it cannot take them.
struct BmpSink {
   int (*put)(const unsigned char *bytes, size_t size, void *context);
   void *context;
};

// Encodes an 8-bit bitmap with its 256-entry palette as a BMP file into
// sink, in order: the header and palette (once the writer has made them
// whole), then the pixel rows in pieces as the writer makes them. Each
// 6-bit level k is stored as floor(k * 255 / 63) and both resolution fields
// are 0. Returns null, or why there is no whole file: the sink's own reason,
// or the library's writer failed or produced something other than an
// uncompressed 8-bit BMP with a 256-entry palette, which the sink may then
// have had a part of.
const char *encode_bmp(BITMAP *bmp, const RGB *pal, const BmpSink &sink);

// The same into memory: out holds the whole file. The reasons include a
// lack of memory.
const char *encode_bmp(BITMAP *bmp, const RGB *pal, std::vector<unsigned char> *out);

#endif
