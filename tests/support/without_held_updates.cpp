// Linked into a copy of the program in place of the held screen updates,
// so that each drawing call updates the display, as on any other driver.
#include "library_hooks/library_hooks.h"

bool hold_x_screen_updates()
{
   return false;
}

void release_x_screen_updates()
{
}
