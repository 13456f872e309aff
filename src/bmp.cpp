// BMP encoding through the library's writer into memory, followed by the
// two corrections that make the file exactly the documented one.
//
// The library's writer converts palette levels to 8 bits by rounding (level
// 16 becomes 65) and records 2834 pixels per metre as the resolution. The
// file is meant to hold floor(k * 255 / 63) for each level k and no
// resolution, so those bytes are rewritten after the writer has run. The
// pixels and the rest of the header are the writer's own.
#include "bmp.h"

#include <allegro.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// Header layout of an uncompressed BMP with a 40-byte information header.
const size_t size_field = 2;
const size_t offset_field = 10;
const size_t bits_field = 28;
const size_t compression_field = 30;
const size_t x_resolution_field = 38;
const size_t y_resolution_field = 42;
const size_t colours_used_field = 46;
const size_t palette_start = 54;
const size_t palette_entries = 256;
const size_t pixels_start = palette_start + 4 * palette_entries;

unsigned long read_le(const std::vector<unsigned char> &file, size_t at, int width)
{
   unsigned long value = 0;
   for (int i = width - 1; i >= 0; i--)
      value = value << 8 | file[at + i];
   return value;
}

void write_le32(std::vector<unsigned char> *file, size_t at, unsigned long value)
{
   for (int i = 0; i < 4; i++)
      (*file)[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

unsigned char level_to_byte(unsigned char level)
{
   return static_cast<unsigned char>(level * 255 / 63);
}

// A write-only packfile into a buffer sized for the whole file up front, so
// that each byte the writer puts costs a store, not a container operation.
// It notes a write that did not fit.
struct MemoryFile {
   unsigned char *data;
   size_t size, used;
   bool overflowed;
};

int memory_close(void *) { return 0; }
int memory_getc(void *) { return EOF; }
int memory_ungetc(int, void *) { return EOF; }
long memory_read(void *, long, void *) { return 0; }
int memory_seek(void *, int) { return -1; }
int memory_eof(void *) { return 1; }
int memory_error(void *) { return 0; }

long memory_write(const void *p, long n, void *userdata)
{
   auto *file = static_cast<MemoryFile *>(userdata);
   const size_t count = static_cast<size_t>(n);
   if (n < 0 || count > file->size - file->used) {
      file->overflowed = true;
      return 0;
   }
   memcpy(file->data + file->used, p, count);
   file->used += count;
   return n;
}

int memory_putc(int c, void *userdata)
{
   auto *file = static_cast<MemoryFile *>(userdata);
   if (file->used == file->size) {
      file->overflowed = true;
      return EOF;
   }
   file->data[file->used++] = static_cast<unsigned char>(c);
   return c & 0xff;
}

const PACKFILE_VTABLE memory_vtable = {
   memory_close, memory_getc, memory_ungetc, memory_read, memory_putc,
   memory_write, memory_seek, memory_eof, memory_error,
};

}  // namespace

const char *encode_bmp(BITMAP *bmp, const RGB *pal, std::vector<unsigned char> *out)
{
   const char *const writer_failed = "the library's BMP writer failed";

   // Room for the whole file up front; a writer that wants more fails.
   try {
      out->assign(pixels_start + static_cast<size_t>((bmp->w + 3) / 4 * 4) * bmp->h, 0);
   } catch (const std::bad_alloc &) {
      return strerror(ENOMEM);
   }
   MemoryFile memory = {out->data(), out->size(), 0, false};
   PACKFILE *f = pack_fopen_vtable(&memory_vtable, &memory);
   if (!f)
      return strerror(ENOMEM);
   // The writer's own result tells only whether errno changed while it ran,
   // and errno is the thread's that started the library, which others may
   // touch; whether every byte reached the file is known here instead.
   save_bmp_pf(f, bmp, pal);
   pack_fclose(f);
   if (memory.overflowed || memory.used != memory.size)
      return writer_failed;

   // Correct only a layout this code knows: 8 bits, no compression, a full
   // palette right after the 40-byte information header, as long as the
   // file says it is.
   const std::vector<unsigned char> &file = *out;
   if (file.size() < pixels_start || file[0] != 'B' || file[1] != 'M' ||
       read_le(file, size_field, 4) != file.size() ||
       read_le(file, offset_field, 4) != pixels_start ||
       read_le(file, bits_field, 2) != 8 ||
       read_le(file, compression_field, 4) != 0 ||
       read_le(file, colours_used_field, 4) != palette_entries)
      return writer_failed;

   write_le32(out, x_resolution_field, 0);
   write_le32(out, y_resolution_field, 0);
   for (size_t i = 0; i < palette_entries; i++) {
      unsigned char *entry = out->data() + palette_start + 4 * i;
      entry[0] = level_to_byte(pal[i].b);
      entry[1] = level_to_byte(pal[i].g);
      entry[2] = level_to_byte(pal[i].r);
      entry[3] = 0;
   }
   return nullptr;
}
