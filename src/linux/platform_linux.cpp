// The run's platform on Linux (see run/platform.h): the library's X drivers,
// or its console drivers on the framebuffer console. Signals, the end, the
// terminal and the file are POSIX (posix/); the display's errors and the
// start's diagnosis are X's (x11/); the console's state is kept in
// console/; and every reach past the library's public interface is in
// library_hooks/.
#include "run/platform.h"

#include "console/console_terminal.h"
#include "console/framebuffer.h"
#include "posix/held_bytes.h"
#include "console/vt_state.h"
#include "library_hooks/library_hooks.h"
#include "linux/display_steps.h"
#include "linux/window_keyboard.h"
#include "posix/ending.h"
#include "posix/file_replacement.h"
#include "posix/keyboard_wait.h"
#include "posix/signals.h"
#include "posix/standard_streams.h"
#include "posix/terminal.h"
#include "posix/wakeup.h"
#include "run/program.h"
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

const char usage[] =
    "Usage: test_skin [--check | --help | -h | --version]\n"
    "\n"
    "Shows a fixed 640x480 256-colour test template on the display, saves it with\n"
    "its palette as test_skin.bmp in the current directory, and waits for one\n"
    "keystroke so that the image can be inspected. A key in the window or at the\n"
    "terminal ends the run, as does the end of a script's standard input; Ctrl-C\n"
    "or a termination signal ends it by that signal.\n"
    "\n"
    "  --check      before the wait, read test_skin.bmp back from the disk and the\n"
    "               screen back from the display, compare them pixel by pixel at\n"
    "               the palette's 6-bit precision and say so in one line; mark\n"
    "               any differences in test_skin-diff.bmp\n"
    "  --help, -h   print this and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Exit status: 0 done (with --check: the two agree); 1 the program or the\n"
    "graphics library cannot start; 2 no 640x480 256-colour mode, or no memory\n"
    "for a bitmap; 3 test_skin.bmp could not be written; 4 the display was lost;\n"
    "5 with --check, the screen differs from the file; 6 with --check, the screen\n"
    "cannot be read back; 64 a wrong argument; 74 this answer, or the verdict\n"
    "of --check, could not be written.\n"
    "\n"
    "See test_skin(1).\n";

const int mode_set_limit_seconds = 10;
const char mode_set_too_slow[] = TEST_SKIN_NAME ": cannot set a 640x480 256-colour graphics "
                                 "mode: the display did not show its window within 10 s\n";

// How long the return to text mode on the console may take; and the line
// it ends with then, as the signal thread reads it when the bound is passed.
const int text_mode_limit_seconds = 2;
const char console_too_slow[] = TEST_SKIN_NAME ": the display did not return to text mode within 2 s\n";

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

void tell_unsaved_errno(int error)
{
   say(stderr, "%s: cannot write %s: %s", program_name, file_name, strerror(error));
}

// The file is saved whole under its name; only that name may not yet be on
// the disk, so a crash before the system writes the directory back may
// bring back the earlier file.
void tell_unflushed(int error)
{
   say(stderr, "%s: warning: %s is saved, but its directory could not be flushed to disk (%s): "
               "a crash now may bring back the earlier file",
       program_name, file_name, strerror(error));
}

// The file is saved whole, but its file system would not give it the earlier
// file's permission bits (one that refuses chmod).
void tell_unkept(int error)
{
   say(stderr, "%s: warning: %s is saved, but without the earlier file's permissions, which its "
               "file system would not set (%s)",
       program_name, file_name, strerror(error));
}

}  // namespace

const char *command_name()
{
   return program_name;
}

const char *usage_text()
{
   return usage;
}

const char *help_option()
{
   return nullptr;
}

const char *saved_file_name()
{
   return file_name;
}

const char *difference_picture_name()
{
   return difference_file_name;
}

const char *prepare_platform()
{
   open_missing_standard_streams();
   give_threads_a_fixed_stack();
   set_restore_at_end(restore_display_state);
   // The signals first, so that none is lost or left to the library.
   if (const char *failed = take_over_signals())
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

// end_posted() is the wakeup's own (posix/wakeup.h).

void end_if_posted()
{
   if (!end_posted())
      return;
   leave_key_mode();
   shut_down_library();
   end_now();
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
      yield_switch_signals();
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

const char *eight_bit_visual_without_palette()
{
   return x_eight_bit_visual_without_palette();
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

void gather_palette_updates()
{
   gather_x_palette_updates();
}

void apply_gathered_palette_updates()
{
   apply_x_palette_updates();
}

void read_view_directly(BITMAP *view)
{
   read_x_view_directly(view);
}

void read_view_through_driver()
{
   read_x_view_through_driver();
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

int say(FILE *stream, const char *format, ...)
{
   // From any thread, at once: the screen is not the console's, or the
   // console keeps what is written while it shows graphics. At a terminal a
   // failure starts at the beginning of a line, whatever was echoed before.
   // The line is made whole first, so that it is written at one go.
   char line[2048];
   const int start = stream == stderr && isatty(STDERR_FILENO) ? 1 : 0;
   line[0] = '\r';
   va_list arguments;
   va_start(arguments, format);
   vsnprintf(line + start, sizeof line - start - 1, format, arguments);
   va_end(arguments);
   strcat(line, "\n");
   if (standard_stream_was_closed(fileno(stream)))
      return EBADF;
   clearerr(stream);
   errno = 0;
   if (fputs(line, stream) < 0 || fflush(stream) != 0 || ferror(stream))
      return errno ? errno : EIO;
   return 0;
}

void end_for_a_reader_gone()
{
   // SIGPIPE is ignored for the run, so that a write fails instead: it ends
   // the process now as its default action does.
   struct sigaction action = {};
   action.sa_handler = SIG_DFL;
   sigaction(SIGPIPE, &action, nullptr);
   sigset_t pipe_signal;
   sigemptyset(&pipe_signal);
   sigaddset(&pipe_signal, SIGPIPE);
   pthread_sigmask(SIG_UNBLOCK, &pipe_signal, nullptr);
   raise(SIGPIPE);
   _exit(128 + SIGPIPE);
}

void say_kept_lines()
{
}

namespace {

// The window's keyboard, whose set-up waits for the display.
void start_window_keyboard_in_a_step()
{
   start_display_step();
   start_window_keyboard();
   finish_display_step();
}

}  // namespace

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

void end_return_to_text_mode()
{
   finish_bounded_step();
}

void shut_down_library()
{
   // The keyboard first: its own thread may still be handling a key, which
   // it must not do while the library goes.
   remove_keyboard_when_idle();
   allegro_exit();
}
