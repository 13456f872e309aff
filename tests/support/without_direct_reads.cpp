// Linked into a copy of the program in place of the direct reads of the
// screen, so that the save reads through the driver, as on any other.
#include "library_hooks/library_hooks.h"

bool read_x_view_directly(BITMAP *)
{
   return false;
}

void read_x_view_through_driver()
{
}
