// The running driver, as the library's public header describes it.
#include "x_driver.h"

#include <allegro.h>

bool x_driver_on_8_bit_screen()
{
   return gfx_driver &&
          (gfx_driver->id == GFX_XWINDOWS || gfx_driver->id == GFX_XWINDOWS_FULLSCREEN) && screen &&
          bitmap_color_depth(screen) == 8;
}
