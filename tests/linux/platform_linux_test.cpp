// The Linux platform's shortcuts on the library's real X drivers, taken as
// the run takes them, in this process on a virtual X server at each desktop
// depth: each is taken, and with them the screen shows exactly the saved
// file and the file is the documented one.
#include "linux/platform_linux.h"

#include "run/bmp_write.h"
#include "run/palette.h"
#include "run/template.h"
#include "support/expected_template.h"
#include "support/harness.h"
#include "support/screen_capture.h"

#include <allegro.h>
#include <dlfcn.h>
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

      // Updates held: the driver's flag of a drawing call under way is up.
      const int *in_drawing_call = static_cast<int *>(dlsym(RTLD_DEFAULT, "_xwin_in_gfx_call"));
      ASSERT_NE(in_drawing_call, nullptr);
      linux_platform.hold_screen_updates();
      EXPECT_EQ(*in_drawing_call, 1) << "updates were not held";
      ASSERT_TRUE(draw_template(screen));
      // The palette gathered where the driver converts the frame: its own
      // routine is replaced while the ramp is set.
      void (*const driver_set_palette)(const RGB *, int, int, int) = gfx_driver->set_palette;
      linux_platform.gather_palette_updates();
      EXPECT_EQ(gfx_driver->set_palette != driver_set_palette, desktop_color_depth() != 8);
      set_grey_ramp();
      linux_platform.apply_gathered_palette_updates();
      EXPECT_EQ(gfx_driver->set_palette, driver_set_palette);
      draw_colour_strip(screen);
      linux_platform.release_screen_updates();
      EXPECT_EQ(*in_drawing_call, 0);

      // The view read directly reads every pixel as the driver does.
      PALETTE pal;
      get_palette(pal);
      BITMAP *view = create_sub_bitmap(screen, 0, 0, 640, 480);
      ASSERT_NE(view, nullptr);
      GFX_VTABLE *driver_table = view->vtable;
      EXPECT_TRUE(linux_platform.read_view_directly(view));
      EXPECT_NE(view->vtable, driver_table) << "the shortcut was not taken";
      int differing = 0;
      for (int y = 0; y < 480; y++)
         for (int x = 0; x < 640; x++)
            differing += view->vtable->getpixel(view, x, y) != driver_table->getpixel(view, x, y);
      EXPECT_EQ(differing, 0);
      std::vector<unsigned char> file;
      EXPECT_EQ(encode_bmp(view, pal, &file), nullptr);
      linux_platform.read_view_through_driver();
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
