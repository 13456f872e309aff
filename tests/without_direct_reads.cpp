// Linked into a copy of the program in place of the direct reads of the
// screen, so that the save reads through the driver, as on any other.
#include "screen_read_x11.h"

bool read_directly(BITMAP *view, DirectReads *reads)
{
   reads->view = view;
   reads->driver_table = nullptr;
   return false;
}

void read_through_driver(DirectReads *)
{
}
