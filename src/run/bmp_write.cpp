// BMP encoding through the library's writer, handed on a piece at a time,
// with the two corrections that make the file exactly the documented one.
//
// The library's writer converts palette levels to 8 bits by rounding (level
// 16 becomes 65) and records 2834 pixels per metre as the resolution. The
// file is meant to hold floor(k * 255 / 63) for each level k and no
// resolution, so those bytes are rewritten once the writer has made the
// header and palette, which come before any pixel. The pixels and the rest
// of the header are the writer's own.
#include "run/bmp_write.h"

#include "check/bmp_layout.h"

#include <allegro.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

const char *const writer_failed = "the library's BMP writer failed";

unsigned char level_to_byte(unsigned char level)
{
   return static_cast<unsigned char>(level * 255 / 63);
}

// A write-only packfile that holds the header and palette until they are
// whole, corrects them and hands them on, then hands on the pixel rows a
// piece at a time, so that each byte the writer puts costs a store. It
// notes a file that is longer than the bitmap's or malformed, and a sink
// that refused a piece.
struct StreamFile {
   BmpSink sink;
   const RGB *pal;
   size_t expected, used;
   bool malformed;
   int refused;  // the sink's errno
   unsigned char header[bmp::palette_8_bit_end];
   unsigned char piece[4096];
   size_t in_piece;
};

// Corrects only a layout this code knows: 8 bits, no compression, a full
// palette right after the 40-byte information header, as long as the file
// says it is.
bool correct_header(unsigned char *header, size_t file_size, const RGB *pal)
{
   if (header[0] != 'B' || header[1] != 'M' ||
       bmp::read_le(header, bmp::file_size_field, 4) != file_size ||
       bmp::read_le(header, bmp::pixels_offset_field, 4) != bmp::palette_8_bit_end ||
       bmp::read_le(header, bmp::bits_field, 2) != 8 ||
       bmp::read_le(header, bmp::compression_field, 4) != 0 ||
       bmp::read_le(header, bmp::colours_used_field, 4) != bmp::palette_entries)
      return false;
   bmp::write_le(header, bmp::x_resolution_field, 0, 4);
   bmp::write_le(header, bmp::y_resolution_field, 0, 4);
   for (size_t i = 0; i < bmp::palette_entries; i++) {
      unsigned char *entry = header + bmp::palette_start + 4 * i;
      entry[0] = level_to_byte(pal[i].b);
      entry[1] = level_to_byte(pal[i].g);
      entry[2] = level_to_byte(pal[i].r);
      entry[3] = 0;
   }
   return true;
}

void hand_on(StreamFile *file, const unsigned char *bytes, size_t size)
{
   if (!file->malformed && !file->refused)
      file->refused = file->sink.put(bytes, size, file->sink.context);
}

void hand_on_piece(StreamFile *file)
{
   if (file->in_piece > 0)
      hand_on(file, file->piece, file->in_piece);
   file->in_piece = 0;
}

int stream_putc(int c, void *userdata)
{
   auto *file = static_cast<StreamFile *>(userdata);
   if (file->used == file->expected) {
      file->malformed = true;
      return EOF;
   }
   const auto byte = static_cast<unsigned char>(c);
   if (file->used < bmp::palette_8_bit_end) {
      file->header[file->used++] = byte;
      if (file->used == bmp::palette_8_bit_end) {
         file->malformed = file->malformed || !correct_header(file->header, file->expected, file->pal);
         hand_on(file, file->header, sizeof file->header);
      }
      return byte;
   }
   file->piece[file->in_piece++] = byte;
   file->used++;
   if (file->in_piece == sizeof file->piece)
      hand_on_piece(file);
   return byte;
}

long stream_write(const void *p, long n, void *userdata)
{
   const auto *bytes = static_cast<const unsigned char *>(p);
   for (long i = 0; i < n; i++) {
      if (stream_putc(bytes[i], userdata) == EOF)
         return i;
   }
   return n;
}

int stream_close(void *) { return 0; }
int stream_getc(void *) { return EOF; }
int stream_ungetc(int, void *) { return EOF; }
long stream_read(void *, long, void *) { return 0; }
int stream_seek(void *, int) { return -1; }
int stream_eof(void *) { return 1; }
int stream_error(void *) { return 0; }

const PACKFILE_VTABLE stream_vtable = {
   stream_close, stream_getc, stream_ungetc, stream_read, stream_putc,
   stream_write, stream_seek, stream_eof, stream_error,
};

// A sink into memory with room for the whole file, which no piece
// outgrows: the stream stops at the bitmap's size.
int put_in_memory(const unsigned char *bytes, size_t size, void *context)
{
   auto *out = static_cast<std::vector<unsigned char> *>(context);
   if (size > out->capacity() - out->size())
      return EFBIG;
   out->insert(out->end(), bytes, bytes + size);
   return 0;
}

}  // namespace

const char *encode_bmp(BITMAP *bmp, const RGB *pal, const BmpSink &sink)
{
   StreamFile file = {};
   file.sink = sink;
   file.pal = pal;
   file.expected = bmp::palette_8_bit_end + bmp::row_size(size_t(bmp->w), 8) * size_t(bmp->h);
   PACKFILE *f = pack_fopen_vtable(&stream_vtable, &file);
   if (!f)
      return strerror(ENOMEM);
   // The writer's own result tells only whether errno changed while it ran,
   // and errno is the thread's that started the library, which others may
   // touch; whether every byte reached the sink is known here instead.
   save_bmp_pf(f, bmp, pal);
   pack_fclose(f);
   hand_on_piece(&file);
   if (file.refused)
      return strerror(file.refused);
   if (file.malformed || file.used != file.expected)
      return writer_failed;
   return nullptr;
}

const char *encode_bmp(BITMAP *bmp, const RGB *pal, std::vector<unsigned char> *out)
{
   // Room for the whole file up front.
   out->clear();
   try {
      out->reserve(bmp::palette_8_bit_end + bmp::row_size(size_t(bmp->w), 8) * size_t(bmp->h));
   } catch (const std::bad_alloc &) {
      return strerror(ENOMEM);
   }
   return encode_bmp(bmp, pal, BmpSink{put_in_memory, out});
}
