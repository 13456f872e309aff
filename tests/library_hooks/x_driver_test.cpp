// The running X driver as the hooks see it, in this process on virtual X
// servers: none before the mode is set; then the driver, its display
// connection and window, and its visual's class where an 8-bit screen has
// no palette.
#include "library_hooks/library_hooks.h"

#include "support/harness.h"

#include <allegro.h>
#include <gtest/gtest.h>
// Xlib last: its macros clash with the test framework's names.
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(XDriver, SeenOnlyWhileItRunsWithItsDisplayWindowAndVisual)
{
   const struct {
      const char *screen;
      std::vector<std::string> options;
      const char *without_palette;  // the class named, or null
   } cases[] = {
       {"1024x768x24", {}, nullptr},
       {"1024x768x8", {}, nullptr},  // PseudoColor: a palette to set
       {"1024x768x8", {"-cc", "0"}, "StaticGray"},
       {"1024x768x8", {"-cc", "2"}, "StaticColor"},
       {"1024x768x8", {"-cc", "4"}, "TrueColor"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.screen) + (c.options.empty() ? "" : " " + c.options[1]));
      Xvfb server(c.screen, "", c.options);
      ASSERT_FALSE(server.display().empty());
      setenv("DISPLAY", server.display().c_str(), 1);
      allegro_exit();
      ASSERT_EQ(allegro_init(), 0) << allegro_error;
      EXPECT_FALSE(x_driver_running());
      EXPECT_EQ(x_driver_display(), nullptr);
      EXPECT_EQ(x_driver_window(), 0ul);
      ASSERT_EQ(set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0), 0) << allegro_error;

      EXPECT_TRUE(x_driver_running());
      EXPECT_TRUE(x_driver_on_8_bit_screen());
      Display *display = x_driver_display();
      ASSERT_NE(display, nullptr);
      EXPECT_EQ(std::string(DisplayString(display)), server.display());
      XWindowAttributes attributes;
      EXPECT_NE(XGetWindowAttributes(display, x_driver_window(), &attributes), 0)
          << "not the driver's window";
      const char *named = x_eight_bit_visual_without_palette();
      if (c.without_palette)
         EXPECT_STREQ(named, c.without_palette);
      else
         EXPECT_EQ(named, nullptr) << named;

      set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
      EXPECT_FALSE(x_driver_running());
      allegro_exit();
   }
}

}  // namespace
