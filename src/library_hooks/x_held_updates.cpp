// Held screen updates on the X drivers; see library_hooks.h for why.
//
// They rely on two symbols of the X driver that its headers do not
// declare, _xwin_in_gfx_call (the flag) and _xwin_update_screen(x, y, w, h)
// (the update), looked up when the program runs, and are taken only when
// both are there, the running driver is one of the library's X drivers on
// an 8-bit screen whose drawing goes through the driver's own routines, and
// no drawing call is under way; otherwise drawing updates the display call
// by call.
#include "library_hooks/library_hooks.h"

#include <allegro.h>

#include <dlfcn.h>

namespace {

// The driver's flag and update, found once updates are held. Global as the
// hold spans the drawing calls, between the two functions.
int *in_drawing_call = nullptr;
void (*update_screen)(int x, int y, int w, int h) = nullptr;

// Whether the screen's drawing goes through routines of the driver's own,
// which are the ones that update, rather than the plain 8-bit ones.
bool drawing_through_driver()
{
   return screen->vtable->rectfill != __linear_vtable8.rectfill &&
          screen->vtable->hline != __linear_vtable8.hline &&
          screen->vtable->vline != __linear_vtable8.vline;
}

}  // namespace

bool hold_x_screen_updates()
{
   if (in_drawing_call || !x_driver_on_8_bit_screen() || !drawing_through_driver())
      return false;
   auto *flag = static_cast<int *>(dlsym(RTLD_DEFAULT, "_xwin_in_gfx_call"));
   auto *update = reinterpret_cast<void (*)(int, int, int, int)>(
       dlsym(RTLD_DEFAULT, "_xwin_update_screen"));
   if (!flag || !update || *flag != 0)
      return false;
   in_drawing_call = flag;
   update_screen = update;
   *in_drawing_call = 1;
   return true;
}

void release_x_screen_updates()
{
   if (!in_drawing_call)
      return;
   *in_drawing_call = 0;
   update_screen(0, 0, SCREEN_W, SCREEN_H);
   in_drawing_call = nullptr;
   update_screen = nullptr;
}
