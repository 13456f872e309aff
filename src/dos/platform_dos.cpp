// The run's platform on 32-bit DOS (see run/platform.h), built with DJGPP:
// the library drives the VGA/VESA display, the keyboard is read through the
// console, and Ctrl-C and Ctrl-Break are the library's to handle: its
// signal handler returns the display to text mode, says "Shutting down
// Allegro" and lets the signal end the program. There is one thread and no
// other way for a run to end early, so there is nothing to post or wait
// for; the file is saved before the wait, and what is said while the
// template is shown waits for text mode, as the console is the screen.
#include "run/platform.h"

#include "dos/console_keyboard.h"
#include "run/bmp_layout.h"
#include "run/program.h"
#include "run/replace_file.h"

#include <allegro.h>
#include <conio.h>
#include <dpmi.h>
#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// The library's drivers linked in: on DOS the library links every driver
// its lists name. The run installs no sound, MIDI or joystick, and draws in
// 8-bit colour only, so those are left out; every graphics driver stays,
// for the mode set's autodetection.
BEGIN_COLOR_DEPTH_LIST
   COLOR_DEPTH_8
END_COLOR_DEPTH_LIST
BEGIN_DIGI_DRIVER_LIST
END_DIGI_DRIVER_LIST
BEGIN_MIDI_DRIVER_LIST
END_MIDI_DRIVER_LIST
BEGIN_JOYSTICK_DRIVER_LIST
END_JOYSTICK_DRIVER_LIST

namespace {

const char usage[] =
    "Usage: testskin [--check | --help | -h | --version]\n"
    "\n"
    "Shows a fixed 640x480 256-colour test template on the display, saves it with\n"
    "its palette as test_skin.bmp in the current directory (TEST_SKI.BMP where DOS\n"
    "keeps 8.3 names), and waits for one keystroke so that the image can be\n"
    "inspected. Keys typed before the wait are discarded; Ctrl-C or Ctrl-Break\n"
    "ends the run through the graphics library's shutdown.\n"
    "\n"
    "  --check      before the wait, read the file back from the disk and the\n"
    "               screen back from the card (its video memory and its DAC),\n"
    "               compare them pixel by pixel at the palette's 6-bit precision\n"
    "               and say so in one line once the display is back in text mode;\n"
    "               mark any differences in test_skin-diff.bmp (TEST_DIF.BMP)\n"
    "  --help, -h   print this and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Exit status: 0 done (with --check: the two agree); 1 the graphics library\n"
    "cannot start; 2 no 640x480 256-colour mode, or no memory for a bitmap; 3 the\n"
    "file could not be written; 5 with --check, the screen differs from the file;\n"
    "6 with --check, the screen cannot be read back; 64 a wrong argument; 74 this\n"
    "answer, or the verdict of --check, could not be written.\n";

// The names where DOS keeps only 8.3 names: the first eight letters of
// "test_skin.bmp", which is how DOS stores it, and a picture name of its own,
// as the first eight of "test_skin-diff.bmp" would be the file's.
const char short_file_name[] = "TEST_SKI.BMP";
const char short_difference_name[] = "TEST_DIF.BMP";

// Whether the file system keeps long names (a Windows DOS box, a DOS
// driver for them).
bool long_names()
{
   return _use_lfn(".");
}

// The lines said while the template is shown, kept until text mode: the
// run's one place for them, as it has no state of a platform's own.
const int kept_line_count = 8;
char kept[kept_line_count][512];
FILE *kept_stream[kept_line_count];
int kept_lines = 0;

// The save's outcome: the save is over before the run goes on.
int save_error = 0;

// The encoded file, held in memory until it is saved.
std::vector<unsigned char> encoded;

int hold_encoded(const unsigned char *bytes, size_t size, void *)
{
   try {
      encoded.insert(encoded.end(), bytes, bytes + size);
   } catch (const std::bad_alloc &) {
      return ENOMEM;
   }
   return 0;
}

int key_waiting()
{
   return kbhit();
}

int read_byte()
{
   return getch();
}

void give_time_away()
{
   __dpmi_yield();
}

}  // namespace

const char *command_name()
{
   return "testskin";
}

const char *usage_text()
{
   return usage;
}

const char *saved_file_name()
{
   return long_names() ? file_name : short_file_name;
}

const char *difference_picture_name()
{
   return long_names() ? difference_file_name : short_difference_name;
}

const char *prepare_platform()
{
   return nullptr;
}

void end_if_posted()
{
}

bool end_posted()
{
   return false;
}

void explain_start_failure(char *const *, int init_errno)
{
   fprintf(stderr, "%s: the graphics library could not start: %s\n", program_name,
           allegro_error[0] ? allegro_error : init_errno ? strerror(init_errno) : "no reason given");
}

void library_started()
{
}

bool begin_mode_set()
{
   return true;
}

void end_mode_set()
{
}

std::string why_no_mode()
{
   return allegro_error;
}

const char *eight_bit_visual_without_palette()
{
   return nullptr;
}

void hold_screen_updates()
{
}

void release_screen_updates()
{
}

void gather_palette_updates()
{
}

void apply_gathered_palette_updates()
{
}

void read_view_directly(BITMAP *)
{
}

void read_view_through_driver()
{
}

BmpSink saving_sink()
{
   // Room for the whole frame's file up front, so that holding it never
   // needs twice its memory; where there is none, the first piece fails.
   try {
      encoded.reserve(bmp::palette_8_bit_end + bmp::row_size(640, 8) * 480);
   } catch (const std::bad_alloc &) {
   }
   return BmpSink{hold_encoded, nullptr};
}

void start_saving(const char *path)
{
   save_error = replace_file(path, encoded.data(), encoded.size(), end_posted);
   std::vector<unsigned char>().swap(encoded);
   if (save_error)
      say(stderr, "%s: cannot write %s: %s", program_name, path, strerror(save_error));
}

int await_saved_file()
{
   return save_error;
}

int finish_saving()
{
   return save_error;
}

int say(FILE *stream, const char *format, ...)
{
   if (kept_lines == kept_line_count)
      return 0;
   va_list arguments;
   va_start(arguments, format);
   vsnprintf(kept[kept_lines], sizeof kept[kept_lines], format, arguments);
   va_end(arguments);
   kept_stream[kept_lines++] = stream;
   return 0;
}

void end_for_a_reader_gone()
{
   exit(answer_unwritten_status);
}

void say_kept_lines()
{
   for (int i = 0; i < kept_lines; i++) {
      fprintf(kept_stream[i], "%s\n", kept[i]);
      fflush(kept_stream[i]);
   }
   kept_lines = 0;
}

void wait_for_keystroke()
{
   // An interrupt key that reached the console as a key ends the run as the
   // C runtime would have: by the interrupt signal, the library's to handle.
   if (wait_for_console_keystroke(key_waiting, read_byte, give_time_away) ==
       ConsoleWaitEnd::interrupt)
      raise(SIGINT);
}

void begin_return_to_text_mode()
{
}

void end_return_to_text_mode()
{
}

void shut_down_library()
{
   allegro_exit();
}
