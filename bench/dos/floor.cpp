// The floor no run of the DOS program can beat: start the graphics
// library, set the 640x480 mode, write the same 308,278 bytes from memory
// to a new file beside TEST_SKI.BMP, commit it to the disk and rename it
// over the earlier one, as the program's save does, and return to text
// mode. Built with LIBRARY_WRITER, the file is made instead by the
// library's BMP writer from a view of the (blank) screen, straight to
// TEST_SKI.BMP: the cost of that writer alone, which the program's save
// pays too.

// The drivers the program links in, and no more.
#include "dos/linked_drivers.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <dos.h>
#include <io.h>
#include <vector>

// The program's own stack, so that both load alike.
extern "C" {
unsigned _stklen = 64 * 1024;
}


namespace {

const size_t saved_size = 308278;

#ifndef LIBRARY_WRITER
bool save(const std::vector<unsigned char> &data)
{
   const int fd = _creat("TEST_SKI.$$$", 0);
   if (fd < 0)
      return false;
   const bool written = _write(fd, data.data(), data.size()) == int(data.size()) && _dos_commit(fd) == 0;
   if (_close(fd) != 0 || !written || (remove("TEST_SKI.BMP") != 0 && errno != ENOENT) ||
       _rename("TEST_SKI.$$$", "TEST_SKI.BMP") != 0) {
      remove("TEST_SKI.$$$");
      return false;
   }
   return true;
}
#endif

}  // namespace

int main()
{
   if (allegro_init() != 0)
      return 1;
   if (set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0) != 0)
      return 2;
#ifdef LIBRARY_WRITER
   PALETTE palette;
   get_palette(palette);
   BITMAP *view = create_sub_bitmap(screen, 0, 0, 640, 480);
   const bool saved = view && save_bitmap("TEST_SKI.BMP", view, palette) == 0;
#else
   const bool saved = save(std::vector<unsigned char>(saved_size, 0x5a));
#endif
   set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
   return saved ? 0 : 3;
}
