// Held screen updates decline wherever they were not written for: another
// driver, another depth, or a screen whose drawing does not go through the
// driver's own routines (here memory bitmaps under stand-in drivers). The
// real X driver's hold is tried in screen_shortcuts_x11_test.
#include "library_hooks/library_hooks.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

void driver_rectfill(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour)
{
   __linear_vtable8.rectfill(bmp, x1, y1, x2, y2, colour);
}

TEST(HeldUpdates, DeclinedWhereNotWrittenFor)
{
   GFX_VTABLE through_driver = __linear_vtable8;
   through_driver.rectfill = driver_rectfill;
   through_driver.hline = [](BITMAP *b, int x1, int y, int x2, int c) { __linear_vtable8.hline(b, x1, y, x2, c); };
   through_driver.vline = [](BITMAP *b, int x, int y1, int y2, int c) { __linear_vtable8.vline(b, x, y1, y2, c); };
   const struct {
      const char *name;
      int driver;
      int depth;
      bool drawing_through_driver;
   } cases[] = {
       {"another driver", GFX_XDGA2, 8, true},
       {"a 32-bit screen", GFX_XWINDOWS, 32, true},
       {"drawing that does not go through the driver", GFX_XWINDOWS_FULLSCREEN, 8, false},
   };
   const int *flag = static_cast<int *>(dlsym(RTLD_DEFAULT, "_xwin_in_gfx_call"));
   GFX_DRIVER driver = {};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      BITMAP *memory_screen = create_bitmap_ex(c.depth, 640, 480);
      ASSERT_NE(memory_screen, nullptr);
      GFX_VTABLE *own = memory_screen->vtable;
      if (c.drawing_through_driver && c.depth == 8)
         memory_screen->vtable = &through_driver;
      driver.id = c.driver;
      gfx_driver = &driver;
      screen = memory_screen;

      EXPECT_FALSE(hold_x_screen_updates());
      if (flag) {
         EXPECT_EQ(*flag, 0) << "the driver's flag was raised";
      }
      release_x_screen_updates();

      gfx_driver = nullptr;
      screen = nullptr;
      memory_screen->vtable = own;
      destroy_bitmap(memory_screen);
   }
}

}  // namespace
