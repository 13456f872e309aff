// The screen read back on Linux; see the header.
#include "linux/screen_readback_linux.h"

#include "console/framebuffer.h"
#include "library_hooks/library_hooks.h"
#include "linux/display_steps.h"
#include "x11/screen_readback.h"

#include <allegro.h>

std::string read_back_linux_screen(int width, int height, const std::function<bool()> &await_saved,
                                   bool *saved, ShownImage *image)
{
   if (x_driver_running()) {
      // The reads wait for the display, the file's placing for the disk.
      const auto awaited = [&] {
         finish_display_step();
         const bool done = await_saved();
         start_display_step();
         return done;
      };
      start_display_step();
      const std::string unread =
          read_back_x_screen(x_driver_display(), x_driver_window(), width, height, awaited, saved, image);
      finish_display_step();
      return unread;
   }
   // Elsewhere the screen is read once the file is in place.
   *saved = await_saved();
   if (gfx_driver && gfx_driver->id == GFX_FBCON)
      return read_back_framebuffer(width, height, image);
   return "the graphics driver is not one whose screen the program can read back "
          "(the X drivers, or fbcon on the console)";
}
