// Direct reads of the X driver's screen; see library_hooks.h for why.
//
// They rely on the library's bitmap and drawing table layout (its public
// header), and are taken only when the running driver is one of the
// library's X drivers, the view is an 8-bit sub-bitmap of the screen whose
// getpixel is the library's plain 8-bit one, and its lines are found as a
// memory bitmap's are; otherwise the view reads through the driver.
#include "library_hooks/library_hooks.h"

#include <allegro.h>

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

// The view read directly, its own table to put back, and the table it
// reads through meanwhile: global, as the library's view points at it.
BITMAP *direct_view = nullptr;
GFX_VTABLE *driver_table = nullptr;
GFX_VTABLE direct_table;

}  // namespace

bool read_x_view_directly(BITMAP *view)
{
   if (driver_table || !x_driver_on_8_bit_screen() || !is_sub_bitmap(view) || view->vtable != screen->vtable ||
       bitmap_color_depth(view) != 8 || view->vtable->getpixel != __linear_vtable8.getpixel ||
       !lines_read_as_in_memory(view))
      return false;

   // A line the driver has yet to send goes before the reads bypass it.
   bmp_unwrite_line(view);
   direct_view = view;
   driver_table = view->vtable;
   direct_table = *view->vtable;
   direct_table.getpixel = read_from_line;
   view->vtable = &direct_table;
   return true;
}

void read_x_view_through_driver()
{
   if (driver_table)
      direct_view->vtable = driver_table;
   direct_view = nullptr;
   driver_table = nullptr;
}
