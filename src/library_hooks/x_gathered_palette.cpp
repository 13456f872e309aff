// Gathering the X driver's palette updates; see library_hooks.h for why.
// The library has no public switch for this: the driver's palette routine,
// in the driver structure its header exposes, is replaced while the ramp is
// set, and only while one of its own X drivers converts an 8-bit screen for
// a visual of another depth. On an 8-bit visual, where the X server applies
// the palette itself, and on any other driver, nothing is changed. The
// driver calls a plain function pointer, so what is gathered has to be
// global.
#include "library_hooks/library_hooks.h"

#include <allegro.h>

#include <algorithm>

namespace {

// The driver's own palette routine while updates are gathered, else null.
void (*driver_set_palette)(const RGB *p, int from, int to, int retracesync) = nullptr;
PALETTE gathered;
int gathered_from = PAL_SIZE;
int gathered_to = -1;

void gather(const RGB *p, int from, int to, int)
{
   std::copy(p + from, p + to + 1, gathered + from);
   gathered_from = std::min(gathered_from, from);
   gathered_to = std::max(gathered_to, to);
}

// Whether the running driver is one of the library's X drivers converting
// an 8-bit screen for a visual of another depth.
bool converting_x_driver()
{
   return x_driver_on_8_bit_screen() && gfx_driver->set_palette && desktop_color_depth() != 8;
}

}  // namespace

void gather_x_palette_updates()
{
   if (driver_set_palette || !converting_x_driver())
      return;
   driver_set_palette = gfx_driver->set_palette;
   gfx_driver->set_palette = gather;
}

void apply_x_palette_updates()
{
   if (!driver_set_palette)
      return;
   gfx_driver->set_palette = driver_set_palette;
   driver_set_palette = nullptr;
   if (gathered_from <= gathered_to)
      gfx_driver->set_palette(gathered, gathered_from, gathered_to, FALSE);
   gathered_from = PAL_SIZE;
   gathered_to = -1;
}
