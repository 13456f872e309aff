// Held screen updates on the X drivers; see the header for what they rely
// on and when they are taken.
#include "screen_updates_x11.h"

#include "x_driver.h"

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

bool hold_screen_updates()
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

void release_screen_updates()
{
   if (!in_drawing_call)
      return;
   *in_drawing_call = 0;
   update_screen(0, 0, SCREEN_W, SCREEN_H);
   in_drawing_call = nullptr;
   update_screen = nullptr;
}
