// test_skin: shows the 640x480 256-colour test template, saves it with its
// palette as "test_skin.bmp" in the current directory, and waits for one
// keystroke so that it can be inspected. The exit statuses are in
// run/program.h.
//
// This is the whole run, in order, the same on every platform; what a step
// needs of the platform it runs on (its signals, its display's shortcuts,
// its files, its keyboard) is in run/platform.h, defined in the platform's
// own folder.
#include "check/check.h"
#include "run/bmp_write.h"
#include "run/command_line.h"
#include "run/palette.h"
#include "run/platform.h"
#include "run/program.h"
#include "run/template.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char *const no_mode = "cannot set a 640x480 256-colour graphics mode";

// The library's own report of its failed start, on standard output.
void print_library_start_failure()
{
   printf("Fatal error: unable to activate the Allegro system\n");
   if (allegro_error[0])
      printf("%s\n", allegro_error);
   fflush(stdout);
}

// Says when this screen cannot show the template as it is saved: the
// library draws a 15-bit screen with 16-bit pixels, an 8-bit screen of a
// kind without a palette has none to set, and a screen smaller than
// 640x480 shows only part of the frame.
void warn_about_screen()
{
   int w, h;
   if (get_desktop_resolution(&w, &h) == 0 && (w < 640 || h < 480))
      say(stderr, "%s: warning: this %dx%d screen shows only part of the 640x480 template; "
                  "%s is not affected",
          program_name, w, h, saved_file_name());
   if (desktop_color_depth() == 15)
      say(stderr, "%s: warning: this 15-bit screen shows the template in wrong colours; "
                  "%s is not affected",
          program_name, saved_file_name());
   if (const char *kind = eight_bit_visual_without_palette())
      say(stderr, "%s: warning: this 8-bit %s screen cannot show the template's palette; "
                  "%s is not affected",
          program_name, kind, saved_file_name());
}

// Returns the display to text mode and shuts the library down, within the
// platform's bound.
void return_to_text_mode()
{
   begin_return_to_text_mode();
   set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
   shut_down_library();
   end_return_to_text_mode();
}

// Returns the display to text mode, says what was kept to say there, and
// reports what failed and why; gives the exit status.
int fail(int status, const char *what, const std::string &why)
{
   return_to_text_mode();
   say_kept_lines();
   fprintf(stderr, "%s: %s: %s\n", program_name, what, why.empty() ? "no reason given" : why.c_str());
   return status;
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

}  // namespace

int main(int argc, char **argv)
{
   // Answer --help or --version, or refuse any other argument, touching
   // nothing else.
   Refusal refusal = {};
   const Request request = read_command_line(argc, argv, help_option(), &refusal);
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

   // Make the platform ready first, so that no end of the run is lost or
   // left to the library.
   if (const char *failed = prepare_platform()) {
      fprintf(stderr, "%s: %s: %s\n", program_name, failed, strerror(errno));
      return cannot_start_status;
   }

   // Start the library.
   errno = 0;
   if (allegro_init() != 0) {
      const int init_errno = errno;
      end_if_posted();
      print_library_start_failure();
      explain_start_failure(argv, init_errno);
      end_if_posted();
      return cannot_start_status;
   }
   library_started();
   end_if_posted();

   // Set the 640x480 mode in the default 8-bit colour depth.
   const bool can_set = begin_mode_set();
   const int mode_error = can_set ? set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0) : -1;
   end_mode_set();
   if (mode_error != 0)
      return fail(no_mode_status, no_mode, why_no_mode());
   warn_about_screen();
   end_if_posted();

   // Draw the striped regions, frame lines, panels and glyph grid, then set
   // the grey ramp and draw the strip of all 256 palette entries.
   hold_screen_updates();
   const bool drawn = draw_template(screen);
   if (drawn) {
      gather_palette_updates();
      set_grey_ramp();
      apply_gathered_palette_updates();
      draw_colour_strip(screen);
   }
   release_screen_updates();
   if (!drawn)
      return fail(no_mode_status, "cannot allocate the pattern tiles", strerror(ENOMEM));
   end_if_posted();

   // Save exactly the visible 640x480 frame with the current palette: the
   // library's writer encodes it into the platform's keeping, and the file
   // goes to the disk while the run goes on, where the platform can; a
   // failure is said at once, and the end of the save is awaited below.
   const char *const saved_name = saved_file_name();
   PALETTE palette;
   get_palette(palette);
   BITMAP *view = create_sub_bitmap(screen, 0, 0, 640, 480);
   if (!view)
      return fail(no_mode_status, "cannot allocate the view bitmap", strerror(ENOMEM));
   read_view_directly(view);
   const char *unencoded = encode_bmp(view, palette, saving_sink());
   read_view_through_driver();
   destroy_bitmap(view);
   if (unencoded)
      say(stderr, "%s: cannot write %s: %s", program_name, saved_name, unencoded);
   else
      start_saving(saved_name);
   end_if_posted();

   // With --check: once the file is on the disk, read the screen back and
   // the file, compare them and say so in one line. A verdict that cannot
   // be written is told as an answer that cannot be; where its reader has
   // gone, the run ends as the standard tools end then.
   int checked = done_status;
   if (request == Request::check) {
      int unwritten = 0;
      checked = check_screen([&] { return !unencoded && await_saved_file() == 0; }, saved_name,
                             difference_picture_name(), &unwritten);
      end_if_posted();
      if (unwritten == EPIPE) {
         return_to_text_mode();
         end_for_a_reader_gone();
      }
      if (unwritten) {
         say(stderr, "%s: cannot write to standard output: %s", program_name, strerror(unwritten));
         checked = answer_unwritten_status;
      }
   }

   // Wait for one new keystroke.
   wait_for_keystroke();
   end_if_posted();

   // Return to text mode, and shut the library down while the file reaches
   // the disk; then say what waited for text mode.
   return_to_text_mode();
   say_kept_lines();
   const int save_error = unencoded ? 0 : finish_saving();
   end_if_posted();

   return unencoded || save_error ? unsaved_status : checked;
}
