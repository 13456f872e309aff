// The screen read back on DOS; see the header.
#include "dos/screen_readback_dos.h"

#include <allegro.h>
#include <pc.h>
#include <sys/farptr.h>

#include <array>
#include <memory>
#include <vector>

namespace {

// The VGA DAC's ports: the entry to read from, and its red, green and blue,
// one after the other.
const int dac_read_index = 0x3C7;
const int dac_data = 0x3C9;
const int dac_bits = 6;

}  // namespace

std::string read_back_dos_screen(int width, int height, const std::function<bool()> &await_saved,
                                 bool *saved, ShownImage *image)
{
   // The save is over before the run goes on: the screen is read after it.
   *saved = await_saved();
   if (!screen || !gfx_driver || bitmap_color_depth(screen) != 8 || is_planar_bitmap(screen))
      return "the screen is not a linear or banked 8-bit one the program can read";
   const int w = screen->w < width ? screen->w : width;
   const int h = screen->h < height ? screen->h : height;

   // The pixels, line by line from video memory.
   auto values = std::make_shared<std::vector<uint32_t>>(size_t(w) * h);
   for (int y = 0; y < h; y++) {
      const uintptr_t line = bmp_read_line(screen, y);
      _farsetsel(screen->seg);
      for (int x = 0; x < w; x++)
         (*values)[size_t(y) * w + x] = _farnspeekb(line + x);
   }
   bmp_unwrite_line(screen);
   image->hold(width, height, 0, 0, w, h, values->data(), size_t(w), values);

   // The colours, from the DAC: each of its 256 entries' three levels in
   // turn, with the 6 bits it holds put on top of 16.
   std::array<uint16_t, 3> colours[256];
   outportb(dac_read_index, 0);
   for (int i = 0; i < 256; i++)
      for (int c = 0; c < 3; c++)
         colours[i][c] = uint16_t((inportb(dac_data) & 63) << (16 - dac_bits));
   image->use_palette(colours, 256, dac_bits);
   image->screen = std::string("8-bit ") + gfx_driver->name;
   return "";
}
