// test_skin: shows the 640x480 256-colour test template, saves it with its
// palette as "test_skin.bmp" in the current directory, and waits for one
// keystroke so that it can be inspected. The exit statuses are in
// program.h.
//
// On the library's X drivers the run takes three shortcuts, each a step of
// its own below, each only where the driver is the one it was written for
// and undone at the end of its block: screen updates held while drawing,
// the ramp's palette changes gathered into one, and the save's reads of the
// screen taken from the frame's lines.
#include "atomic_file_posix.h"
#include "bmp.h"
#include "check.h"
#include "command_line.h"
#include "console_linux.h"
#include "display_x11.h"
#include "ending_posix.h"
#include "keyboard.h"
#include "palette.h"
#include "palette_batch_x11.h"
#include "program.h"
#include "screen_memory_x11.h"
#include "screen_read_x11.h"
#include "screen_updates_x11.h"
#include "signals_posix.h"
#include "start_failure.h"
#include "template.h"
#include "terminal_posix.h"
#include "wakeup_posix.h"
#include "window_keyboard.h"
#include "x_driver.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace {

const char *const no_mode = "cannot set a 640x480 256-colour graphics mode";
const size_t thread_stack = 512 * 1024;
const int mode_set_limit_seconds = 10;
const char mode_set_too_slow[] = TEST_SKIN_NAME ": cannot set a 640x480 256-colour graphics "
                                 "mode: the display did not show its window within 10 s\n";

// Opens /dev/null on a closed standard stream, so that no file the library
// opens later (the display connection, say) takes its place.
void open_missing_standard_streams()
{
   for (int fd = 0; fd <= 2; fd++)
      if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
         open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

// Gives every thread made from now on, the library's too, a stack of a
// fixed size rather than one as small as a tight stack limit would make it:
// the limit is the main thread's, whose crash handlers have a stack of
// their own (see signals_posix.h), while a thread that blocks the crash
// signals, as the library's does, could not even report its overflow.
void give_threads_a_fixed_stack()
{
   pthread_attr_t attributes;
   if (pthread_attr_init(&attributes) != 0)
      return;
   pthread_attr_setstacksize(&attributes, thread_stack);
   pthread_setattr_default_np(&attributes);
   pthread_attr_destroy(&attributes);
}

// Says when this screen cannot show the template as it is saved: the
// library draws a 15-bit screen with 16-bit pixels, an 8-bit screen whose
// visual is not PseudoColor has no palette to set, and a screen smaller
// than 640x480 shows only part of the frame.
void warn_about_screen()
{
   int w, h;
   if (get_desktop_resolution(&w, &h) == 0 && (w < 640 || h < 480))
      fprintf(stderr, "%s: warning: this %dx%d screen shows only part of the 640x480 template; "
                      "%s is not affected\n",
              program_name, w, h, file_name);
   if (desktop_color_depth() == 15)
      fprintf(stderr, "%s: warning: this 15-bit screen shows the template in wrong colours; "
                      "%s is not affected\n",
              program_name, file_name);
   if (const char *visual = eight_bit_visual_without_palette())
      fprintf(stderr, "%s: warning: this 8-bit %s screen cannot show the template's palette; "
                      "%s is not affected\n",
              program_name, visual, file_name);
}

// Returns the display to text mode, reports what failed and why, and gives
// the exit status.
int fail(int status, const char *what, const char *why)
{
   char reason[ALLEGRO_ERROR_SIZE];
   snprintf(reason, sizeof reason, "%s", why && why[0] ? why : "no reason given");
   set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
   fprintf(stderr, "%s: %s: %s\n", program_name, what, reason);
   return status;
}

// Tells at once that the file could not be saved, while the template is
// still shown; from any thread. At a terminal the line starts at the
// beginning of a line, whatever was echoed before.
void tell_unsaved(const char *why)
{
   fprintf(stderr, "%s%s: cannot write %s: %s\n", isatty(STDERR_FILENO) ? "\r" : "",
           program_name, file_name, why);
}

void tell_unsaved_errno(int error)
{
   tell_unsaved(strerror(error));
}

// The exit status after answering --help or --version: a failure to write
// the answer is reported.
int answered(bool written)
{
   if (written)
      return 0;
   fprintf(stderr, "%s: cannot write to standard output: %s\n", program_name, strerror(errno));
   return answer_unwritten_status;
}

// Shuts the library down, its keyboard first: the keyboard's own thread may
// still be handling a key, which it must not do while the library goes.
void shut_down_library()
{
   remove_keyboard_when_idle();
   allegro_exit();
}

// Ends the run in order when a termination signal or a failure (the
// display lost) has been posted since the last step: hands back the terminal
// and the display, then ends as posted.
void end_if_posted()
{
   if (!end_posted())
      return;
   leave_key_mode();
   shut_down_library();
   end_now();
}

}  // namespace

int main(int argc, char **argv)
{
   // Answer --help or --version, or refuse any other argument, touching
   // nothing else.
   Refusal refusal = {};
   const Request request = read_command_line(argc, argv, &refusal);
   switch (request) {
   case Request::help:
      return answered(print_usage(stdout));
   case Request::version:
      return answered(print_version(stdout));
   case Request::wrong:
      print_refusal(stderr, refusal);
      return usage_status;
   case Request::run:
   case Request::check:
      break;
   }
   open_missing_standard_streams();
   give_threads_a_fixed_stack();

   // Take the signals first, so that none is lost or left to the library.
   if (const char *failed = take_over_signals()) {
      fprintf(stderr, "%s: %s: %s\n", program_name, failed, strerror(errno));
      return cannot_start_status;
   }
   // Handle the display's errors, so that losing it ends the run cleanly.
   own_display_errors();

   // Start the library, the virtual terminal noted first where the run is on
   // the Linux console, so that an end that cannot shut the library down
   // still hands it back as it was.
   keep_console_state(STDIN_FILENO);
   errno = 0;
   if (allegro_init() != 0) {
      const int init_errno = errno;
      end_if_posted();
      report_start_failure(argv[0], init_errno);
      end_if_posted();
      return cannot_start_status;
   }
   // On the Linux console the library switches virtual terminals by two
   // signals of its own.
   const bool console = system_driver && system_driver->id == SYSTEM_LINUX;
   if (console)
      yield_switch_signals();
   end_if_posted();

   // Set the 640x480 mode in the default 8-bit colour depth. A window the
   // display never shows would keep the library waiting for ever, so the
   // step is bounded; and the X driver's shared memory is kept private and
   // freed however the run ends.
   int mode_error;
   {
      const BoundedStep bounded(mode_set_limit_seconds, mode_set_too_slow, no_mode_status);
      const ScreenMemoryKeptPrivate private_memory;
      mode_error = set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0);
   }
   if (mode_error != 0) {
      const std::string missing = console ? missing_framebuffer() : "";
      return fail(no_mode_status, no_mode, missing.empty() ? allegro_error : missing.c_str());
   }
   warn_about_screen();
   end_if_posted();

   // Draw the striped regions, frame lines, panels and glyph grid, then set
   // the grey ramp and draw the strip of all 256 palette entries.
   bool drawn;
   {
      // Shortcut: the display is sent the finished frame once.
      const HeldScreenUpdates held_updates;
      drawn = draw_template(screen);
      if (drawn) {
         {
            // Shortcut: the ramp's 64 palette changes reach the display as one.
            const GatheredPaletteUpdates gathered_palette;
            set_grey_ramp();
         }
         draw_colour_strip(screen);
      }
   }
   if (!drawn)
      return fail(no_mode_status, "cannot allocate the pattern tiles", strerror(ENOMEM));
   end_if_posted();

   // Save exactly the visible 640x480 frame with the current palette. The
   // file goes to the disk while the run goes on, unless it must end first;
   // a failure is told at once, and the end of the save is awaited below.
   PALETTE palette;
   get_palette(palette);
   BITMAP *view = create_sub_bitmap(screen, 0, 0, 640, 480);
   if (!view)
      return fail(no_mode_status, "cannot allocate the view bitmap", strerror(ENOMEM));
   std::vector<unsigned char> file;
   const char *unencoded;
   {
      // Shortcut: the view's pixels are read from the frame's lines.
      const ScreenReadDirectly direct_reads(view);
      unencoded = encode_bmp(view, palette, &file);
   }
   destroy_bitmap(view);
   Replacement saving = {};
   if (unencoded)
      tell_unsaved(unencoded);
   else
      start_replacement(&saving, file_name, file.data(), file.size(), end_posted,
                        tell_unsaved_errno);
   end_if_posted();

   // With --check: read the screen back while the file goes to the disk,
   // then the file once it is there, compare them and say so in one line.
   int checked = done_status;
   if (request == Request::check) {
      auto saved = [&] { return !unencoded && finish_replacement(&saving) == 0; };
      checked = check_screen(saved, file_name, difference_file_name, stdout);
      end_if_posted();
   }

   // Wait for one new keystroke; the library's console keyboard, when it
   // runs on the Linux console, is the only source there.
   wait_for_keystroke(console ? -1 : STDIN_FILENO, start_window_keyboard);
   end_if_posted();

   // Return to text mode, and shut the library down while the file reaches
   // the disk.
   set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
   shut_down_library();
   const int save_error = unencoded ? 0 : finish_replacement(&saving);
   end_if_posted();

   return unencoded || save_error ? unsaved_status : checked;
}
