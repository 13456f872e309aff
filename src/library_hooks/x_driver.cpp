// The running driver, as the library's X driver structure (xalleg.h)
// describes it.
#include "library_hooks/library_hooks.h"

#include "x11/visual_class.h"

#include <allegro.h>
#include <xalleg.h>

bool x_driver_running()
{
   // No graphics mode set leaves gfx_driver null, so it is tested before its id is read.
   return gfx_driver && (gfx_driver->id == GFX_XWINDOWS || gfx_driver->id == GFX_XWINDOWS_FULLSCREEN);
}

bool x_driver_on_8_bit_screen()
{
   return x_driver_running() && screen && bitmap_color_depth(screen) == 8;
}

Display *x_driver_display()
{
   return x_driver_running() ? _xwin.display : nullptr;
}

unsigned long x_driver_window()
{
   return x_driver_running() ? _xwin.window : 0;
}

const char *x_eight_bit_visual_without_palette()
{
   // The depth tested is the X window's, not the screen bitmap's: an 8-bit screen shown in a
   // 24-bit window returns null here.
   if (!x_driver_running() || !_xwin.visual || _xwin.window_depth != 8)
      return nullptr;
   const int c = _xwin.visual->c_class;
   return c == PseudoColor ? nullptr : visual_class_name(c);
}
