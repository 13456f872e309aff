// The save's direct reads of the screen, on a memory bitmap standing in for
// the screen under stand-in drivers: taken only where they were written
// for, read the very pixels the library's own getpixel reads, and give
// the view its own table back.
#include "library_hooks/library_hooks.h"

#include "run/bmp_write.h"
#include "support/expected_template.h"
#include "run/palette.h"
#include "run/template.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The view read directly for as long as this lives.
struct ReadDirectly {
   explicit ReadDirectly(BITMAP *view) { read_x_view_directly(view); }
   ~ReadDirectly() { read_x_view_through_driver(); }
};


struct Case {
   const char *name;
   int driver;     // the stand-in driver's id
   int depth;      // of the screen
   bool sub;       // the view is a sub-bitmap of the screen, not a bitmap of its own
   bool expected;  // the shortcut is taken
};

TEST(DirectReads, TakenOnlyOnAnEightBitXScreenView)
{
   const Case cases[] = {
       {"X full screen", GFX_XWINDOWS_FULLSCREEN, 8, true, true},
       {"X window", GFX_XWINDOWS, 8, true, true},
       {"another driver", GFX_XDGA2, 8, true, false},
       {"a bitmap that is not a view of the screen", GFX_XWINDOWS, 8, false, false},
       {"a 32-bit screen", GFX_XWINDOWS, 32, true, false},
   };
   GFX_DRIVER driver = {};
   for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      BITMAP *memory_screen = create_bitmap_ex(c.depth, width, height);
      ASSERT_NE(memory_screen, nullptr);
      clear_bitmap(memory_screen);
      if (c.depth == 8)
         draw_template(memory_screen);
      driver.id = c.driver;
      gfx_driver = &driver;
      screen = memory_screen;
      BITMAP *view = c.sub ? create_sub_bitmap(memory_screen, 0, 0, width, height)
                           : create_bitmap_ex(c.depth, width, height);
      ASSERT_NE(view, nullptr);
      if (!c.sub)
         blit(memory_screen, view, 0, 0, 0, 0, width, height);
      GFX_VTABLE *own = view->vtable;

      EXPECT_EQ(read_x_view_directly(view), c.expected);
      if (c.expected) {
         EXPECT_NE(view->vtable, own);
         // Every pixel, and one beyond each edge, reads as through the library.
         for (int y = -1; y <= height; y++)
            for (int x = -1; x <= width; x++)
               if (view->vtable->getpixel(view, x, y) != own->getpixel(view, x, y))
                  FAIL() << "pixel " << x << "," << y;
      } else {
         EXPECT_EQ(view->vtable, own);
      }
      read_x_view_through_driver();
      EXPECT_EQ(view->vtable, own) << "the view's table was not put back";

      gfx_driver = nullptr;
      screen = nullptr;
      destroy_bitmap(view);
      destroy_bitmap(memory_screen);
   }
}

// The file saved through direct reads is the documented one.
TEST(DirectReads, SaveTheExactFile)
{
   BITMAP *memory_screen = create_bitmap(width, height);
   clear_bitmap(memory_screen);
   draw_template(memory_screen);
   set_palette(default_palette);
   set_grey_ramp();
   draw_colour_strip(memory_screen);
   PALETTE pal;
   get_palette(pal);
   GFX_DRIVER driver = {};
   driver.id = GFX_XWINDOWS;
   gfx_driver = &driver;
   screen = memory_screen;
   BITMAP *view = create_sub_bitmap(memory_screen, 0, 0, width, height);
   GFX_VTABLE *own = view->vtable;

   std::vector<unsigned char> file;
   {
      const ReadDirectly direct_reads(view);
      EXPECT_NE(view->vtable, own) << "the shortcut was not taken";
      EXPECT_EQ(encode_bmp(view, pal, &file), nullptr);
   }
   EXPECT_EQ(view->vtable, own) << "the view's table was not put back";
   const std::vector<uint8_t> expected = expected_file();
   EXPECT_TRUE(std::equal(file.begin(), file.end(), expected.begin(), expected.end()));
   gfx_driver = nullptr;
   screen = nullptr;
   destroy_bitmap(view);
   destroy_bitmap(memory_screen);
}

}  // namespace
