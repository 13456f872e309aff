// The running driver, as the library's public headers describe it.
#include "x_driver.h"

#include <allegro.h>
#include <xalleg.h>

// Before a graphics mode is set gfx_driver is null, which counts as no X driver.
bool x_driver_running()
{
   return gfx_driver && (gfx_driver->id == GFX_XWINDOWS || gfx_driver->id == GFX_XWINDOWS_FULLSCREEN);
}

bool x_driver_on_8_bit_screen()
{
   return x_driver_running() && screen && bitmap_color_depth(screen) == 8;
}

const char *eight_bit_visual_without_palette()
{
   // Indexed by c_class, so the order must follow Xlib's numbering, StaticGray 0 to DirectColor 5:
   // a TrueColor visual, 4, gives "TrueColor".
   const char *const classes[] = {"StaticGray", "GrayScale", "StaticColor",
                                  "PseudoColor", "TrueColor", "DirectColor"};
   if (!x_driver_running() || !_xwin.visual || _xwin.window_depth != 8)
      return nullptr;
   const int c = _xwin.visual->c_class;
   return c == PseudoColor || c < StaticGray || c > DirectColor ? nullptr : classes[c];
}
