// BMP encoding through the library's writer into memory, followed by the
// two corrections that make the file exactly the documented one.
//
// The library's writer converts palette levels to 8 bits by rounding (level
// 16 becomes 65) and records 2834 pixels per metre as the resolution. The
// file is meant to hold floor(k * 255 / 63) for each level k and no
// resolution, so those bytes are rewritten after the writer has run. The
// pixels and the rest of the header are the writer's own.
#include "run/bmp_write.h"

#include "run/bmp_layout.h"

#include <allegro.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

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
      out->assign(bmp::palette_8_bit_end + bmp::row_size(size_t(bmp->w), 8) * size_t(bmp->h), 0);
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
   if (file.size() < bmp::palette_8_bit_end || file[0] != 'B' || file[1] != 'M' ||
       bmp::read_le(file.data(), bmp::file_size_field, 4) != file.size() ||
       bmp::read_le(file.data(), bmp::pixels_offset_field, 4) != bmp::palette_8_bit_end ||
       bmp::read_le(file.data(), bmp::bits_field, 2) != 8 ||
       bmp::read_le(file.data(), bmp::compression_field, 4) != 0 ||
       bmp::read_le(file.data(), bmp::colours_used_field, 4) != bmp::palette_entries)
      return writer_failed;

   bmp::write_le(out->data(), bmp::x_resolution_field, 0, 4);
   bmp::write_le(out->data(), bmp::y_resolution_field, 0, 4);
   for (size_t i = 0; i < bmp::palette_entries; i++) {
      unsigned char *entry = out->data() + bmp::palette_start + 4 * i;
      entry[0] = level_to_byte(pal[i].b);
      entry[1] = level_to_byte(pal[i].g);
      entry[2] = level_to_byte(pal[i].r);
      entry[3] = 0;
   }
   return nullptr;
}
