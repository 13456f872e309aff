// The run's platform on Linux (see run/platform.h): the library's X drivers,
// or its console drivers on the framebuffer console. Signals, the end, the
// terminal and the file are the operating system's (linux_os/); the
// display's errors and the start's diagnosis are X's (x11/); the console's
// state is kept in console/; and every reach past the library's public
// interface is in library_hooks/.
#include "linux/platform_linux.h"

#include "console/console_terminal.h"
#include "console/framebuffer.h"
#include "linux_os/held_bytes.h"
#include "console/vt_state.h"
#include "library_hooks/library_hooks.h"
#include "linux/display_steps.h"
#include "linux/screen_readback_linux.h"
#include "linux/window_keyboard.h"
#include "linux_os/ending.h"
#include "linux_os/file_replacement.h"
#include "linux_os/keyboard_wait.h"
#include "linux_os/signals.h"
#include "linux_os/standard_streams.h"
#include "linux_os/terminal.h"
#include "linux_os/wakeup.h"
#include "run/program.h"
#include "run/say.h"
#include "x11/display_errors.h"
#include "x11/start_failure.h"

#include <allegro.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace {

// What the usage says here.
const char about[] =
    "Shows a fixed 640x480 256-colour test template on the display, saves it with\n"
    "its palette as test_skin.bmp in the current directory, and waits for one\n"
    "keystroke so that the image can be inspected. A key in the window or at the\n"
    "terminal ends the run, as does the end of a script's standard input; Ctrl-C\n"
    "or a termination signal ends it by that signal.\n";
const char check[] =
    "before the wait, read test_skin.bmp back from the disk and the\n"
    "               screen back from the display, compare them pixel by pixel at\n"
    "               the palette's 6-bit precision and say so in one line; mark\n"
    "               any differences in test_skin-diff.bmp\n";
const char statuses[] =
    "Exit status: 0 done (with --check: the two agree); 1 the program or the\n"
    "graphics library cannot start; 2 no 640x480 256-colour mode, or no memory\n"
    "for a bitmap; 3 test_skin.bmp could not be written; 4 the display was lost;\n"
    "5 with --check, the screen differs from the file; 6 with --check, the screen\n"
    "cannot be read back; 64 a wrong argument; 74 this answer, or the verdict\n"
    "of --check, could not be written.\n";

const int mode_set_limit_seconds = 10;
const char mode_set_too_slow[] = TEST_SKIN_NAME ": cannot set a 640x480 256-colour graphics "
                                 "mode: the display did not show its window within 10 s\n";

// How long the return to text mode on the console may take; and the line
// it ends with then, as the signal thread reads it when the bound is passed.
const int text_mode_limit_seconds = 2;
const char console_too_slow[] = TEST_SKIN_NAME ": the display did not return to text mode within 2 s\n";

// The signals by which the library's console driver switches virtual
// terminals, once it runs.
const int console_switch_signals[] = {SIGUSR1, SIGUSR2};

// The console's virtual terminal (see console/console_terminal.h), opened
// before the library starts, and the run's own standard input while that
// terminal is lent to the library as its standard input during the mode
// set: the platform's, between its steps.
int console_terminal = -1;
int lent_standard_input = -1;
int lend_error = 0;  // errno when the terminal could not be lent

// The run's one save, the file held as it is encoded until it is saved,
// then from start_saving to finish_saving: the run's order, which is every
// platform's, holds none of a platform's state.
HeldBytes encoded;
Replacement saving = {};
bool saving_started = false;

// Whether the library runs on the Linux console rather than under X.
bool on_console()
{
   return system_driver && system_driver->id == SYSTEM_LINUX;
}

// What every end puts back, from any thread or a crash handler: the X
// driver's shared memory, and the console's virtual terminal.
void restore_display_state()
{
   remove_x_screen_memory();
   restore_console_state();
}

// Says line on stream, from any thread, at once: the screen is not the
// console's, or the console keeps what is written while it shows graphics.
// At a terminal a failure starts at the beginning of a line, whatever was
// echoed before. The line is made whole first, so that it is written at
// one go.
int say_line(FILE *stream, const char *text)
{
   char line[2052];
   snprintf(line, sizeof line, "%s%s\n", stream == stderr && isatty(STDERR_FILENO) ? "\r" : "", text);
   if (standard_stream_was_closed(fileno(stream)))
      return EBADF;
   clearerr(stream);
   errno = 0;
   if (fputs(line, stream) < 0 || fflush(stream) != 0 || ferror(stream))
      return errno ? errno : EIO;
   return 0;
}

void tell_unsaved_errno(int error)
{
   say(say_line, stderr, "%s: cannot write %s: %s", program_name, file_name, strerror(error));
}

// The file is saved whole under its name; only that name may not yet be on
// the disk, so a crash before the system writes the directory back may
// bring back the earlier file.
void tell_unflushed(int error)
{
   say(say_line, stderr,
       "%s: warning: %s is saved, but its directory could not be flushed to disk (%s): "
       "a crash now may bring back the earlier file",
       program_name, file_name, strerror(error));
}

// The file is saved whole, but its file system would not give it the earlier
// file's permission bits (one that refuses chmod).
void tell_unkept(int error)
{
   say(say_line, stderr,
       "%s: warning: %s is saved, but without the earlier file's permissions, which its "
       "file system would not set (%s)",
       program_name, file_name, strerror(error));
}

FileNames file_names()
{
   return {file_name, difference_file_name};
}

const char *prepare()
{
   open_missing_standard_streams();
   give_threads_a_fixed_stack();
   set_restore_at_end(restore_display_state);
   // An end by a signal says what the library's own handler would have.
   set_signal_line("Shutting down Allegro due to signal #");
   // The signals first, so that none is lost or left to the library.
   if (const char *failed = take_over_signals(console_switch_signals, 2))
      return failed;
   // The display's errors, so that losing it ends the run cleanly.
   own_display_errors();
   // Where the run is on the Linux console, its virtual terminal is noted
   // before the library starts, so that an end that cannot shut the library
   // down still hands it back as it was.
   console_terminal = open_console_terminal();
   keep_console_state(console_terminal);
   // The library's start waits for the display: a stopped one would keep
   // it for ever.
   start_display_step();
   return nullptr;
}

void shut_down_library()
{
   // The keyboard first: its own thread may still be handling a key, which
   // it must not do while the library goes.
   remove_keyboard_when_idle();
   allegro_exit();
}

// An end has come (see linux_os/wakeup.h): the terminal and the library are
// handed back here, and the rest by the end itself.
void end_now()
{
   leave_key_mode();
   shut_down_library();
   end_as_posted();
}

void explain_start_failure(char *const *argv, int init_errno)
{
   finish_display_step();
   explain_x_start_failure(argv, init_errno);
}

void library_started()
{
   finish_display_step();
   // On the Linux console the library switches virtual terminals by two
   // signals of its own.
   if (on_console())
      yield_signals_to_library();
}

bool begin_mode_set()
{
   // A window the display never shows would keep the library waiting for
   // ever, so the step is bounded; and the X driver's shared memory is kept
   // private and freed however the run ends.
   start_bounded_step(mode_set_limit_seconds, mode_set_too_slow, no_mode_status);
   keep_x_screen_memory_private(true);
   // On the console the library needs its virtual terminal as standard
   // input while it first opens it; without one it would leave the run.
   if (!on_console())
      return true;
   if (console_terminal < 0)
      return false;
   if (is_same_terminal(STDIN_FILENO, console_terminal))
      return true;
   lent_standard_input = lend_as_standard_input(console_terminal);
   lend_error = lent_standard_input < 0 ? errno : 0;
   return lent_standard_input >= 0;
}

void end_mode_set()
{
   keep_x_screen_memory_private(false);
   finish_bounded_step();
   give_back_standard_input(lent_standard_input);
   lent_standard_input = -1;
}

std::string why_no_mode()
{
   if (!on_console())
      return allegro_error;
   if (console_terminal < 0)
      return no_console_terminal;
   if (lend_error)
      return std::string("cannot hand the virtual terminal to the graphics library: ") +
             strerror(lend_error);
   const std::string missing = missing_framebuffer();
   if (!missing.empty())
      return missing;
   const std::string refused = framebuffer_mode_refused();
   return refused.empty() ? allegro_error : refused;
}

void hold_screen_updates()
{
   // The drawing sends the frame to the display.
   start_display_step();
   hold_x_screen_updates();
}

void release_screen_updates()
{
   release_x_screen_updates();
   finish_display_step();
}

BmpSink saving_sink()
{
   return BmpSink{hold_bytes, &encoded};
}

void start_saving(const char *path)
{
   start_replacement(&saving, path, held_content(encoded), end_posted, tell_unsaved_errno,
                     tell_unflushed, tell_unkept);
   saving_started = true;
}

int await_saved_file()
{
   return saving_started ? await_placement(&saving) : 0;
}

int finish_saving()
{
   if (!saving_started)
      return 0;
   const int error = finish_replacement(&saving);
   release_bytes(&encoded);
   return error;
}

// The difference picture, made whole in the calling thread.
int replace_whole_file(const char *path, const void *data, size_t size, bool (*cancelled)())
{
   return replace_file(path, data, size, cancelled);
}

// As the standard tools end when the reader of their output has gone:
// killed by SIGPIPE (ignored for the run, so that a write fails instead),
// silently.
void end_for_a_reader_gone()
{
   die_of_signal(SIGPIPE);
}

// The window's keyboard, whose set-up waits for the display.
void start_window_keyboard_in_a_step()
{
   start_display_step();
   start_window_keyboard();
   finish_display_step();
}

void wait_for_keystroke()
{
   // On the Linux console the library's keyboard reads the virtual
   // terminal; a standard input that is not that terminal counts as under X.
   const bool input_is_console = on_console() && is_same_terminal(STDIN_FILENO, console_terminal);
   wait_for_keystroke_from(input_is_console ? -1 : STDIN_FILENO, start_window_keyboard_in_a_step);
}

void begin_return_to_text_mode()
{
   if (x_driver_display())
      start_display_step();
   else
      start_bounded_step(text_mode_limit_seconds, console_too_slow, lost_display_status);
}

}  // namespace

const Platform linux_platform = {
    .words = {.command = program_name,
              .other_help = nullptr,
              .about = about,
              .check = check,
              .statuses = statuses,
              .see_also = "See test_skin(1)."},
    .file_names = file_names,
    .prepare = prepare,
    .end_posted = end_posted,
    .end_now = end_now,
    .explain_start_failure = explain_start_failure,
    .library_started = library_started,
    .begin_mode_set = begin_mode_set,
    .end_mode_set = end_mode_set,
    .set_graphics_mode = nullptr,
    .why_no_mode = why_no_mode,
    .eight_bit_visual_without_palette = x_eight_bit_visual_without_palette,
    .hold_screen_updates = hold_screen_updates,
    .release_screen_updates = release_screen_updates,
    .gather_palette_updates = gather_x_palette_updates,
    .apply_gathered_palette_updates = apply_x_palette_updates,
    .read_view_directly = read_x_view_directly,
    .read_view_through_driver = read_x_view_through_driver,
    .saving_sink = saving_sink,
    .start_saving = start_saving,
    .await_saved_file = await_saved_file,
    .finish_saving = finish_saving,
    .read_back_screen = read_back_linux_screen,
    .replace_file = replace_whole_file,
    .say_line = say_line,
    .say_kept_lines = nullptr,
    .end_for_a_reader_gone = end_for_a_reader_gone,
    .wait_for_keystroke = wait_for_keystroke,
    .begin_return_to_text_mode = begin_return_to_text_mode,
    .end_return_to_text_mode = finish_bounded_step,
    .shut_down_library = shut_down_library,
};
