// Linked into a copy of the program in place of the held screen updates,
// so that each drawing call updates the display, as on any other driver.
#include "screen_updates_x11.h"

bool hold_screen_updates()
{
   return false;
}

void release_screen_updates()
{
}
