// The screen shortcuts on the library's real X drivers, in this process on
// a virtual X server at each desktop depth: both are taken, the direct
// reads read every pixel as the driver does, and with them the screen shows
// exactly the saved file and the file is the documented one.
#include "bmp.h"
#include "expected_template.h"
#include "harness.h"
#include "palette.h"
#include "palette_batch_x11.h"
#include "screen_capture.h"
#include "screen_read_x11.h"
#include "screen_updates_x11.h"
#include "template.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(ScreenShortcuts, TakenOnTheXDriversAndTheScreenShowsTheExactFile)
{
   const std::vector<uint8_t> expected = expected_file();
   for (const char *desktop : {"1024x768x24", "1024x768x16", "1024x768x8"}) {
      SCOPED_TRACE(desktop);
      Xvfb server(desktop);
      ASSERT_FALSE(server.display().empty());
      setenv("DISPLAY", server.display().c_str(), 1);
      allegro_exit();
      ASSERT_EQ(allegro_init(), 0) << allegro_error;
      ASSERT_EQ(set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0), 0) << allegro_error;

      EXPECT_TRUE(hold_screen_updates());
      ASSERT_TRUE(draw_template(screen));
      {
         const GatheredPaletteUpdates gathered;
         set_grey_ramp();
      }
      draw_colour_strip(screen);
      release_screen_updates();

      PALETTE pal;
      get_palette(pal);
      BITMAP *view = create_sub_bitmap(screen, 0, 0, 640, 480);
      ASSERT_NE(view, nullptr);
      GFX_VTABLE *driver_table = view->vtable;
      DirectReads reads;
      EXPECT_TRUE(read_directly(view, &reads));
      int differing = 0;
      for (int y = 0; y < 480; y++)
         for (int x = 0; x < 640; x++)
            differing += view->vtable->getpixel(view, x, y) != driver_table->getpixel(view, x, y);
      EXPECT_EQ(differing, 0);
      read_through_driver(&reads);
      std::vector<unsigned char> file;
      {
         const ScreenReadDirectly direct_reads(view);
         EXPECT_NE(view->vtable, driver_table) << "the shortcut was not taken";
         EXPECT_EQ(encode_bmp(view, pal, &file), nullptr);
      }
      EXPECT_EQ(view->vtable, driver_table) << "the view's table was not put back";
      destroy_bitmap(view);
      EXPECT_TRUE(std::equal(file.begin(), file.end(), expected.begin(), expected.end()));

      std::string first;
      EXPECT_EQ(shown_mismatches(server.display(), "root", std::string(file.begin(), file.end()), &first), 0)
          << "first: " << first;
      allegro_exit();
   }
}

}  // namespace
