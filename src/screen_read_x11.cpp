// Direct reads of the X driver's screen; see the header for what they rely
// on and when they are taken.
#include "screen_read_x11.h"

#include "x_driver.h"

namespace {

// The library's 8-bit getpixel without its line hooks: the same bounds,
// the same pixel.
int read_from_line(BITMAP *bmp, int x, int y)
{
   if (x < 0 || x >= bmp->w || y < 0 || y >= bmp->h)
      return -1;
   return bmp->line[y][x];
}

// Whether the view's lines are found as a memory bitmap's: by the plain
// lookup, with no side effect to skip.
bool lines_read_as_in_memory(BITMAP *view)
{
   BITMAP *memory = create_bitmap_ex(8, 1, 1);
   if (!memory)
      return false;
   const bool same = view->read_bank == memory->read_bank;
   destroy_bitmap(memory);
   return same;
}

}  // namespace

bool read_directly(BITMAP *view, DirectReads *reads)
{
   reads->view = view;
   reads->driver_table = nullptr;
   if (!x_driver_on_8_bit_screen() || !is_sub_bitmap(view) || view->vtable != screen->vtable ||
       bitmap_color_depth(view) != 8 || view->vtable->getpixel != __linear_vtable8.getpixel ||
       !lines_read_as_in_memory(view))
      return false;

   // A line the driver has yet to send goes before the reads bypass it.
   bmp_unwrite_line(view);
   reads->driver_table = view->vtable;
   reads->table = *view->vtable;
   reads->table.getpixel = read_from_line;
   view->vtable = &reads->table;
   return true;
}

void read_through_driver(DirectReads *reads)
{
   if (reads->driver_table)
      reads->view->vtable = reads->driver_table;
   reads->driver_table = nullptr;
}
