// The ramp's palette updates as a driver sees them: gathered into one on the
// library's X drivers over a visual of another depth, one per entry anywhere
// else. The drivers here are stand-ins that record what they are given.
#include "run/palette.h"
#include "library_hooks/library_hooks.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The X driver's palette updates gathered for as long as this lives.
struct Gathered {
   Gathered() { gather_x_palette_updates(); }
   ~Gathered() { apply_x_palette_updates(); }
};


struct Update {
   int from, to;
   std::vector<int> levels;  // red level of each entry from..to
};
std::vector<Update> updates;

void record(const RGB *p, int from, int to, int)
{
   Update u = {from, to, {}};
   for (int i = from; i <= to; i++)
      u.levels.push_back(p[i].r);
   updates.push_back(u);
}

int desktop_depth = 0;
int report_desktop_depth() { return desktop_depth; }

TEST(GreyRampUpdates, GatheredOnlyWhereTheXDriverConvertsTheFrame)
{
   const struct {
      const char *name;
      int driver;
      int depth;            // the desktop's colour depth
      size_t updates;       // how many the driver sees
   } cases[] = {
       {"X full screen over 24 bits", GFX_XWINDOWS_FULLSCREEN, 32, 1},
       {"X window over 16 bits", GFX_XWINDOWS, 16, 1},
       {"X window over an 8-bit visual", GFX_XWINDOWS, 8, 64},
       {"another driver", GFX_XDGA2, 32, 64},
   };
   BITMAP *memory_screen = create_bitmap(640, 480);
   ASSERT_NE(memory_screen, nullptr);
   GFX_DRIVER driver = {};
   driver.set_palette = record;
   int (*own_depth)() = system_driver->desktop_color_depth;
   system_driver->desktop_color_depth = report_desktop_depth;
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      driver.id = c.driver;
      desktop_depth = c.depth;
      gfx_driver = &driver;
      screen = memory_screen;
      set_palette(default_palette);
      updates.clear();

      {
         const Gathered gathered;
         set_grey_ramp();
      }

      gfx_driver = nullptr;
      screen = nullptr;
      ASSERT_EQ(updates.size(), c.updates);
      // Together the updates hand over entries 192..255 in order, as greys.
      std::vector<int> levels;
      int next = 192;
      for (const Update &u : updates) {
         EXPECT_EQ(u.from, next);
         next = u.to + 1;
         levels.insert(levels.end(), u.levels.begin(), u.levels.end());
      }
      EXPECT_EQ(next, 256);
      for (int k = 0; k < 64 && k < int(levels.size()); k++)
         EXPECT_EQ(levels[k], k) << "entry " << 192 + k;
      EXPECT_EQ(driver.set_palette, record) << "the driver's routine was not put back";
   }
   system_driver->desktop_color_depth = own_depth;
   destroy_bitmap(memory_screen);
}

}  // namespace
