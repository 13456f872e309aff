// test_skin: shows the 640x480 256-colour test template, saves it with its
// palette as "test_skin.bmp" in the current directory, and waits for one
// keystroke so that it can be inspected. The exit statuses are in
// run/program.h.
//
// This is the whole run, in order, the same on every platform. What a step
// needs of the platform it runs on (its signals, its display's shortcuts,
// its files, its keyboard) is one table, run/platform.h, filled in the
// platform's own folder; a step the platform has nothing to do for is
// absent from it, and skipped here.
#include "run/bmp_write.h"
#include "run/check_step.h"
#include "run/command_line.h"
#include "run/palette.h"
#include "run/platform.h"
#include "run/program.h"
#include "run/say.h"
#include "run/template.h"

#if defined(__DJGPP__)
#include "dos/platform_dos.h"
#elif defined(_WIN32)
#include "windows/platform_windows.h"
#else
#include "linux/platform_linux.h"
#endif

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

#if defined(__DJGPP__)
const Platform &platform = dos_platform;
#elif defined(_WIN32)
const Platform &platform = windows_platform;
#else
const Platform &platform = linux_platform;
#endif

const char *const no_mode = "cannot set a 640x480 256-colour graphics mode";

// A step of the platform's, where it has one.
void step(void (*platform_step)())
{
   if (platform_step)
      platform_step();
}

// Ends the run here when an end has come (a signal, a lost display, an
// interrupt key), in order as that end asks.
void end_if_posted()
{
   if (platform.end_posted && platform.end_posted())
      platform.end_now();
}

// The library's own report of its failed start, on standard output.
void print_library_start_failure()
{
   printf("Fatal error: unable to activate the Allegro system\n");
   if (allegro_error[0])
      printf("%s\n", allegro_error);
   fflush(stdout);
}

// Starts the library; where it cannot start, says so and why.
bool start_library(char *const *argv)
{
   errno = 0;
   if (allegro_init() != 0) {
      const int init_errno = errno;
      end_if_posted();
      print_library_start_failure();
      if (platform.explain_start_failure)
         platform.explain_start_failure(argv, init_errno);
      else
         fprintf(stderr, "%s: the graphics library could not start: %s\n", program_name,
                 allegro_error[0] ? allegro_error : init_errno ? strerror(init_errno) : "no reason given");
      end_if_posted();
      return false;
   }
   step(platform.library_started);
   end_if_posted();
   return true;
}

// Says when this screen cannot show the template as it is saved: the
// library draws a 15-bit screen with 16-bit pixels, an 8-bit screen of a
// kind without a palette has none to set, and a screen smaller than
// 640x480 shows only part of the frame.
void warn_about_screen(const char *saved_name)
{
   int w, h;
   if (get_desktop_resolution(&w, &h) == 0 && (w < 640 || h < 480))
      say(platform.say_line, stderr,
          "%s: warning: this %dx%d screen shows only part of the 640x480 template; %s is not affected",
          program_name, w, h, saved_name);
   if (desktop_color_depth() == 15)
      say(platform.say_line, stderr,
          "%s: warning: this 15-bit screen shows the template in wrong colours; %s is not affected",
          program_name, saved_name);
   const char *kind = platform.eight_bit_visual_without_palette ? platform.eight_bit_visual_without_palette()
                                                                : nullptr;
   if (kind)
      say(platform.say_line, stderr,
          "%s: warning: this 8-bit %s screen cannot show the template's palette; %s is not affected",
          program_name, kind, saved_name);
}

// Sets the 640x480 mode in the default 8-bit colour depth, within what the
// platform bounds and watches, and warns of a screen that cannot show it
// as saved. The platform may know already that the mode cannot be set.
bool set_mode(const char *saved_name)
{
   const bool can_set = platform.begin_mode_set ? platform.begin_mode_set() : true;
   const bool set = can_set && (platform.set_graphics_mode ? platform.set_graphics_mode(640, 480)
                                                           : set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0)) == 0;
   step(platform.end_mode_set);
   if (!set)
      return false;
   warn_about_screen(saved_name);
   end_if_posted();
   return true;
}

// Draws the striped regions, frame lines, panels and glyph grid, then sets
// the grey ramp and draws the strip of all 256 palette entries; with the
// screen's updates held back meanwhile and the ramp's palette changes
// gathered, where the platform can. False when the tiles could not be
// allocated.
bool draw()
{
   step(platform.hold_screen_updates);
   const bool drawn = draw_template(screen);
   if (drawn) {
      step(platform.gather_palette_updates);
      set_grey_ramp();
      step(platform.apply_gathered_palette_updates);
      draw_colour_strip(screen);
   }
   step(platform.release_screen_updates);
   end_if_posted();
   return drawn;
}

// Saves exactly the visible 640x480 frame, view, with the current palette:
// the library's writer encodes it into the platform's keeping (reading the
// frame's lines directly where the platform can), and the file goes to the
// disk while the run goes on, where the platform can; a failure is said at
// once. Returns whether the file was encoded, and so is being saved.
bool save(BITMAP *view, const char *saved_name)
{
   PALETTE palette;
   get_palette(palette);
   if (platform.read_view_directly)
      platform.read_view_directly(view);
   const char *unencoded = encode_bmp(view, palette, platform.saving_sink());
   step(platform.read_view_through_driver);
   if (unencoded)
      say(platform.say_line, stderr, "%s: cannot write %s: %s", program_name, saved_name, unencoded);
   else
      platform.start_saving(saved_name);
   end_if_posted();
   return !unencoded;
}

// Returns the display to text mode and shuts the library down, within the
// platform's bound.
void return_to_text_mode()
{
   step(platform.begin_return_to_text_mode);
   set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
   platform.shut_down_library();
   step(platform.end_return_to_text_mode);
}

// Once the file is on the disk, reads the screen back and the file,
// compares them and says so in one line; gives --check's status. A verdict
// that cannot be written is told as an answer that cannot be; where its
// reader has gone, the run ends as the standard tools end then.
int check(bool encoded, const FileNames &names)
{
   int unwritten = 0;
   int status = check_the_screen(platform, encoded, names, &unwritten);
   end_if_posted();
   if (unwritten == EPIPE) {
      return_to_text_mode();
      platform.end_for_a_reader_gone();
   }
   if (unwritten) {
      say(platform.say_line, stderr, "%s: cannot write to standard output: %s", program_name,
          strerror(unwritten));
      status = answer_unwritten_status;
   }
   return status;
}

// Waits for one new keystroke, or an end.
void wait_for_keystroke()
{
   platform.wait_for_keystroke();
   end_if_posted();
}

// The save's result once the file has reached the disk: 0, or the errno of
// its failure.
int finish_saving(bool encoded)
{
   const int error = encoded ? platform.finish_saving() : 0;
   end_if_posted();
   return error;
}

// Returns the display to text mode, says what was kept to say there, and
// reports what failed and why; gives the exit status.
int fail(int status, const char *what, const std::string &why)
{
   return_to_text_mode();
   step(platform.say_kept_lines);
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
   const Request request = read_command_line(argc, argv, platform.words, &refusal);
   if (request == Request::help)
      return answered(print_usage(stdout, platform.words));
   if (request == Request::version)
      return answered(print_version(stdout));
   if (request == Request::wrong) {
      print_refusal(stderr, refusal, platform.words);
      return usage_status;
   }

   // Make the platform ready first, so that no end of the run is lost or
   // left to the library.
   if (const char *failed = platform.prepare ? platform.prepare() : nullptr) {
      fprintf(stderr, "%s: %s: %s\n", program_name, failed, strerror(errno));
      return cannot_start_status;
   }

   // Start the library.
   if (!start_library(argv))
      return cannot_start_status;

   // Set the 640x480 mode in the default 8-bit colour depth.
   const FileNames names = platform.file_names();
   if (!set_mode(names.saved))
      return fail(no_mode_status, no_mode, platform.why_no_mode ? platform.why_no_mode() : allegro_error);

   // Draw the template, the grey ramp and the colour strip.
   if (!draw())
      return fail(no_mode_status, "cannot allocate the pattern tiles", strerror(ENOMEM));

   // Save exactly the visible 640x480 frame with the current palette.
   BITMAP *view = create_sub_bitmap(screen, 0, 0, 640, 480);
   if (!view)
      return fail(no_mode_status, "cannot allocate the view bitmap", strerror(ENOMEM));
   const bool encoded = save(view, names.saved);
   destroy_bitmap(view);

   // With --check: compare the screen with the file, and say so.
   const int status = request == Request::check ? check(encoded, names) : done_status;

   // Wait for one new keystroke.
   wait_for_keystroke();

   // Return to text mode, and shut the library down while the file reaches
   // the disk; then say what waited for text mode.
   return_to_text_mode();
   step(platform.say_kept_lines);
   const int save_error = finish_saving(encoded);

   return !encoded || save_error ? unsaved_status : status;
}
