// The run's platform on Windows (see run/platform.h), through the library's
// Windows port: the template in a window (the DirectDraw window, else the
// GDI driver), the file replaced whole as far as Windows allows (see
// windows/new_file.h), the window read back through GDI. The keyboard wait
// takes a key in the window, a key at the program's console where it has
// one, or a new byte or the end of any other standard input; closing the
// window counts as a key. Ctrl-C and Ctrl-Break, in the window or at the console,
// end the run at its next step: the display back in text mode and the
// library shut down, the library's shutdown line as its other ports say it,
// then the program's own, and interrupted_status.
#include "windows/platform_windows.h"

#include "run/interrupt_keys.h"
#include "run/program.h"
#include "run/say.h"
#include "windows/new_file.h"
#include "windows/screen_readback_windows.h"

#include <allegro.h>
#include <winalleg.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// What the usage says here.
const char about[] =
    "Shows a fixed 640x480 256-colour test template in a window, saves it with its\n"
    "palette as test_skin.bmp in the current directory, and waits for one\n"
    "keystroke so that the image can be inspected. A key in the window or at the\n"
    "console ends the run, as does closing the window or the end of a script's\n"
    "standard input; Ctrl-C or Ctrl-Break ends it through the graphics library's\n"
    "shutdown.\n";
const char check[] =
    "before the wait, read test_skin.bmp back from the disk and the\n"
    "               window back from the screen, compare them pixel by pixel at\n"
    "               the palette's 6-bit precision and say so in one line; mark\n"
    "               any differences in test_skin-diff.bmp\n";
const char statuses[] =
    "Exit status: 0 done (with --check: the two agree); 1 the graphics library\n"
    "cannot start; 2 no 640x480 256-colour mode, or no memory for a bitmap; 3\n"
    "test_skin.bmp could not be written; 5 with --check, the screen differs from\n"
    "the file; 6 with --check, the screen cannot be read back; 64 a wrong\n"
    "argument; 74 this answer, or the verdict of --check, could not be written;\n"
    "130 Ctrl-C or Ctrl-Break ended the run.\n";

// How often the keyboard wait looks at the window, the console and the
// standard input.
const DWORD wait_step_ms = 10;

// The interrupt key typed, if any, as the console's handler (a thread of
// the system's) or the window's keyboard saw it: the run ends by it at its
// next step. And whether the window's close button was pressed, which the
// library tells from its window thread.
std::atomic<Interrupt> typed{Interrupt::none};
std::atomic<bool> closed{false};

// The run's one save: the file as it was encoded, and how its save went,
// kept between the save's steps, which are plain functions of the table.
std::vector<unsigned char> encoded;
int save_error = 0;

BOOL WINAPI on_console_control(DWORD event)
{
   if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
      return FALSE;
   Interrupt none = Interrupt::none;
   typed.compare_exchange_strong(none, event == CTRL_C_EVENT ? Interrupt::ctrl_c : Interrupt::ctrl_break);
   return TRUE;
}

void on_close_button()
{
   closed = true;
}

// Whether the program's standard input is its console, whose keystrokes
// the keyboard wait reads itself.
bool input_is_console()
{
   DWORD mode;
   return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// A standard input that is not a console (a pipe, a file, NUL) is read from
// the start by a thread of its own, as bytes come: the wait ends on a byte
// read after it began, or on the input's end. What came before it was typed
// before the wait, and is discarded. Shared with that thread.
std::atomic<long> bytes_read{0};
std::atomic<bool> input_ended{false};

DWORD WINAPI read_standard_input(void *input)
{
   char bytes[256];
   for (;;) {
      DWORD read = 0;
      if (!ReadFile(static_cast<HANDLE>(input), bytes, sizeof bytes, &read, nullptr) || read == 0) {
         input_ended = true;
         return 0;
      }
      bytes_read += long(read);
   }
}

void start_reading_standard_input()
{
   const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
   if (in == nullptr || in == INVALID_HANDLE_VALUE || input_is_console())
      return;
   if (HANDLE thread = CreateThread(nullptr, 64 * 1024, read_standard_input, in, 0, nullptr))
      CloseHandle(thread);
}

// Whether a console event is a keystroke: a key pressed, not a modifier.
bool is_keystroke(const INPUT_RECORD &record)
{
   if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown)
      return false;
   switch (record.Event.KeyEvent.wVirtualKeyCode) {
   case VK_SHIFT:
   case VK_CONTROL:
   case VK_MENU:
   case VK_CAPITAL:
   case VK_NUMLOCK:
   case VK_SCROLL:
   case VK_LWIN:
   case VK_RWIN:
      return false;
   default:
      return true;
   }
}

// Whether the console holds a new keystroke; the events read are taken.
bool console_keystroke(HANDLE in)
{
   DWORD waiting = 0;
   while (GetNumberOfConsoleInputEvents(in, &waiting) && waiting > 0) {
      INPUT_RECORD record;
      DWORD read = 0;
      if (!ReadConsoleInputA(in, &record, 1, &read) || read == 0)
         return false;
      if (is_keystroke(record))
         return true;
   }
   return false;
}

FileNames file_names()
{
   return {file_name, difference_file_name};
}

const char *prepare()
{
   // A drive that is not ready is told as a failed write, not by a dialog.
   SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
   // Ctrl-C and Ctrl-Break at the console post an end instead of killing
   // the process in the middle of a step.
   if (!SetConsoleCtrlHandler(on_console_control, TRUE) && GetConsoleWindow()) {
      errno = EINVAL;
      return "cannot watch the console's Ctrl-C";
   }
   start_reading_standard_input();
   return nullptr;
}

bool end_posted()
{
   return typed != Interrupt::none;
}

// Ends the run by the interrupt key typed: the display back in text mode,
// the library shut down, and its line and the program's said.
void end_now()
{
   if (system_driver)
      set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
   allegro_exit();
   fprintf(stderr, "Shutting down Allegro due to signal #%d\n", SIGINT);
   fprintf(stderr, "%s: interrupted by %s\n", program_name, interrupt_key_name(typed));
   fflush(stderr);
   exit(interrupted_status);
}

void library_started()
{
   set_close_button_callback(on_close_button);
}

// The template in a window: the DirectDraw one, where DirectDraw cannot
// make one the GDI driver's.
int set_graphics_mode(int width, int height)
{
   if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, width, height, 0, 0) == 0)
      return 0;
   return set_gfx_mode(GFX_GDI, width, height, 0, 0);
}

void end_mode_set()
{
   // The run goes on when its window loses the foreground.
   set_display_switch_mode(SWITCH_BACKGROUND);
}

int hold_encoded(const unsigned char *bytes, size_t size, void *)
{
   try {
      encoded.insert(encoded.end(), bytes, bytes + size);
   } catch (const std::bad_alloc &) {
      return ENOMEM;
   }
   return 0;
}

BmpSink saving_sink()
{
   return BmpSink{hold_encoded, nullptr};
}

// Says line on stream at once: the window is not the console.
int say_line(FILE *stream, const char *line)
{
   errno = 0;
   if (fprintf(stream, "%s\n", line) < 0 || fflush(stream) != 0 || ferror(stream))
      return errno ? errno : EIO;
   return 0;
}

void start_saving(const char *path)
{
   save_error = replace_file(path, encoded.data(), encoded.size(), end_posted);
   std::vector<unsigned char>().swap(encoded);
   if (end_posted())
      end_now();
   if (save_error)
      say(say_line, stderr, "%s: cannot write %s: %s", program_name, path, strerror(save_error));
}

// The save is over before the run goes on: its result is known.
int saved()
{
   return save_error;
}

// Where the reader of the verdict has gone, the run ends as when any
// answer cannot be written.
void end_for_a_reader_gone()
{
   exit(answer_unwritten_status);
}

// A key in the window: an interrupt key is posted as one.
bool window_keystroke()
{
   if (!keypressed())
      return false;
   const int key = readkey();
   Interrupt none = Interrupt::none;
   typed.compare_exchange_strong(none, interrupt_of_key(key, key_shifts & KB_CTRL_FLAG));
   return true;
}

void wait_for_keystroke()
{
   // The window's keyboard, and the keys typed before the wait discarded
   // wherever they were typed.
   install_keyboard();
   clear_keybuf();
   const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
   const bool console = input_is_console();
   if (console)
      FlushConsoleInputBuffer(in);
   const long before = bytes_read;

   // One new keystroke, anywhere, or an end.
   while (!end_posted() && !closed && !input_ended && bytes_read == before) {
      if (window_keystroke())
         return;
      if (console && console_keystroke(in))
         return;
      Sleep(wait_step_ms);
   }
}

}  // namespace

const Platform windows_platform = {
    .words = {.command = program_name,
              .other_help = nullptr,
              .about = about,
              .check = check,
              .statuses = statuses,
              .see_also = nullptr},
    .file_names = file_names,
    .prepare = prepare,
    .end_posted = end_posted,
    .end_now = end_now,
    .explain_start_failure = nullptr,
    .library_started = library_started,
    .begin_mode_set = nullptr,
    .end_mode_set = end_mode_set,
    .set_graphics_mode = set_graphics_mode,
    .why_no_mode = nullptr,
    .eight_bit_visual_without_palette = nullptr,
    .hold_screen_updates = nullptr,
    .release_screen_updates = nullptr,
    .gather_palette_updates = nullptr,
    .apply_gathered_palette_updates = nullptr,
    .read_view_directly = nullptr,
    .read_view_through_driver = nullptr,
    .saving_sink = saving_sink,
    .start_saving = start_saving,
    .await_saved_file = saved,
    .finish_saving = saved,
    .read_back_screen = read_back_windows_screen,
    .replace_file = replace_file,
    .say_line = say_line,
    .say_kept_lines = nullptr,
    .end_for_a_reader_gone = end_for_a_reader_gone,
    .wait_for_keystroke = wait_for_keystroke,
    .begin_return_to_text_mode = nullptr,
    .end_return_to_text_mode = nullptr,
    .shut_down_library = allegro_exit,
};
