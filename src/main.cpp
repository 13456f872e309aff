// test_skin: shows the 640x480 256-colour test template, saves it with its
// palette as "test_skin.bmp" in the current directory, and waits for one
// keystroke so that it can be inspected.
//
// Exit status: 0 done; 1 the library cannot start; 2 no graphics mode, or
// no memory for a bitmap; 3 the file could not be written; 4 the display was
// lost (its connection closed, or a protocol error). An interrupt key or a
// termination signal ends the process by that signal.
#include "atomic_file_posix.h"
#include "bmp.h"
#include "display_x11.h"
#include "ending_posix.h"
#include "keyboard.h"
#include "palette.h"
#include "signals_posix.h"
#include "template.h"
#include "terminal_posix.h"
#include "wakeup_posix.h"
#include "window_keyboard.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char *const program = "test_skin";
const char *const file_name = "test_skin.bmp";

// Opens /dev/null on a closed standard stream, so that no file the library
// opens later (the display connection, say) takes its place.
void open_missing_standard_streams()
{
   for (int fd = 0; fd <= 2; fd++)
      if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
         open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

// The library's start-up failure, and a hint at why and what to do;
// invoked is the program as it was run.
void report_no_system(const char *invoked)
{
   const int why = errno;
   printf("Fatal error: unable to activate the Allegro system\n");
   if (allegro_error[0])
      printf("%s\n", allegro_error);
   fflush(stdout);

   const char *display = getenv("DISPLAY");
   if (!display || !display[0])
      fprintf(stderr, "%s: DISPLAY is not set and no console can be used; "
                      "to run without a display, use a virtual X server: xvfb-run -a %s\n",
              program, invoked);
   else if (why == ENOMEM)
      fprintf(stderr, "%s: the graphics library could not start: %s\n", program, strerror(why));
   else if (!display_reachable())
      fprintf(stderr, "%s: the display \"%s\" could not be opened; "
                      "to run without a display, use a virtual X server: xvfb-run -a %s\n",
              program, display, invoked);
   else
      fprintf(stderr, "%s: the display \"%s\" can be opened, yet the graphics library "
                      "could not start: %s\n",
              program, display,
              why ? strerror(why) : "check its configuration (FILES in test_skin(1))");
}

// Says when this screen cannot show the template as it is saved: the
// library draws a 15-bit screen with 16-bit pixels, and a screen smaller than
// 640x480 shows only part of the frame.
void warn_about_screen()
{
   int w, h;
   if (get_desktop_resolution(&w, &h) == 0 && (w < 640 || h < 480))
      fprintf(stderr, "%s: warning: this %dx%d screen shows only part of the 640x480 template; "
                      "%s is not affected\n",
              program, w, h, file_name);
   if (desktop_color_depth() == 15)
      fprintf(stderr, "%s: warning: this 15-bit screen shows the template in wrong colours; "
                      "%s is not affected\n",
              program, file_name);
}

// Returns the display to text mode, reports what failed and why, and gives
// the exit status.
int fail(int status, const char *what, const char *why)
{
   const std::string reason = why && why[0] ? why : "no reason given";
   set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
   fprintf(stderr, "%s: %s: %s\n", program, what, reason.c_str());
   return status;
}

// Ends the run in order when a termination signal or a failure (the
// display lost) has been posted since the last step: hands back the terminal
// and the display, then ends as posted.
void end_if_posted()
{
   if (!end_posted())
      return;
   leave_key_mode();
   allegro_exit();
   end_now();
}

}  // namespace

int main(int, char **argv)
{
   open_missing_standard_streams();

   // Take the signals first, so that none is lost or left to the library.
   if (!take_over_signals()) {
      fprintf(stderr, "%s: cannot take the signals: %s\n", program, strerror(errno));
      return 2;
   }
   // Handle the display's errors, so that losing it ends the run cleanly.
   own_display_errors();

   // Start the library.
   if (allegro_init() != 0) {
      end_if_posted();
      report_no_system(argv[0]);
      return 1;
   }
   reclaim_signals();
   end_if_posted();

   // Set the 640x480 mode in the default 8-bit colour depth.
   if (set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0) != 0) {
      const std::string why = allegro_error;
      return fail(2, "cannot set a 640x480 256-colour graphics mode", why.c_str());
   }
   warn_about_screen();
   end_if_posted();

   // Draw the striped regions, frame lines, panels and glyph grid.
   if (!draw_template(screen))
      return fail(2, "cannot allocate the pattern tiles", strerror(ENOMEM));
   end_if_posted();

   // Set the grey ramp and draw the strip of all 256 palette entries.
   set_grey_ramp();
   draw_colour_strip(screen);
   end_if_posted();

   // Save exactly the visible 640x480 frame with the current palette. The
   // file goes to the disk while the run goes on, unless it must end first;
   // its end is awaited below.
   PALETTE palette;
   get_palette(palette);
   BITMAP *view = create_sub_bitmap(screen, 0, 0, 640, 480);
   if (!view)
      return fail(2, "cannot allocate the view bitmap", strerror(ENOMEM));
   std::vector<unsigned char> file;
   const bool encoded = encode_bmp(view, palette, &file);
   destroy_bitmap(view);
   Replacement saving = {};
   if (encoded)
      start_replacement(&saving, file_name, file.data(), file.size(), end_posted, nullptr);
   end_if_posted();

   // Wait for one new keystroke; the library's console keyboard, when it
   // runs on the Linux console, is the only source there.
   const bool console = system_driver && system_driver->id == SYSTEM_LINUX;
   wait_for_keystroke(console ? -1 : STDIN_FILENO, start_window_keyboard);
   end_if_posted();

   // Return to text mode.
   set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
   const int save_error = encoded ? finish_replacement(&saving) : 0;
   end_if_posted();

   if (!encoded || save_error) {
      fprintf(stderr, "%s: cannot write %s: %s\n", program, file_name,
              encoded ? strerror(save_error) : "the library's BMP writer failed");
      return 3;
   }
   return 0;
}
