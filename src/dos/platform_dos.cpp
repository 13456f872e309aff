// The run's platform on 32-bit DOS (see run/platform.h), built with DJGPP:
// the library drives the VGA/VESA display, and the keyboard is read as the
// PC's BIOS keeps it (see dos/bios_keyboard.h), the same under every DOS.
// Ctrl-C and Ctrl-Break are watched there too, at every step of the run
// and while the file is written: one typed ends the run by the interrupt
// signal, the library's to handle (its handler returns the display to text
// mode and says "Shutting down Allegro"), then the program's own, which
// says which key ended the run and exits with interrupted_status. There is
// one thread; the file is saved before the wait, and what is said to the
// screen while the template is shown waits for text mode, as the console is
// the screen.
#include "dos/platform_dos.h"

#include "dos/bios_keyboard.h"
#include "dos/dos_error.h"
#include "dos/linked_drivers.h"
#include "dos/new_file.h"
#include "dos/screen_readback_dos.h"
#include "run/program.h"
#include "run/say.h"

#include <allegro.h>
#include <dpmi.h>
#include <fcntl.h>
#include <go32.h>
#include <io.h>
#include <sys/exceptn.h>
#include <sys/farptr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

// The stack the run needs: a checked run uses about 30 KB of it, and all
// the frame's data is on the heap. DJGPP's default of 512 KB would keep the
// program from starting at all on a 2 MB machine. (The loader's stub is
// told the same: see scripts/dos/dos.mk.)
extern "C" {
unsigned _stklen = 64 * 1024;
}

namespace {

// What the usage says here.
const char about[] =
    "Shows a fixed 640x480 256-colour test template on the display, saves it with\n"
    "its palette as test_skin.bmp in the current directory (TEST_SKI.BMP where DOS\n"
    "keeps 8.3 names), and waits for one keystroke so that the image can be\n"
    "inspected. Keys typed before the wait are discarded; Ctrl-C or Ctrl-Break\n"
    "ends the run at any point, through the graphics library's shutdown.\n";
const char check[] =
    "before the wait, read the file back from the disk and the\n"
    "               screen back from the card (its video memory and its DAC),\n"
    "               compare them pixel by pixel at the palette's 6-bit precision\n"
    "               and say so in one line once the display is back in text mode;\n"
    "               mark any differences in test_skin-diff.bmp (TEST_DIF.BMP)\n";
const char statuses[] =
    "Exit status: 0 done (with --check: the two agree); 1 the graphics library\n"
    "cannot start; 2 no 640x480 256-colour mode, or no memory for a bitmap; 3 the\n"
    "file could not be written; 5 with --check, the screen differs from the file;\n"
    "6 with --check, the screen cannot be read back; 64 a wrong argument; 74 this\n"
    "answer, or the verdict of --check, could not be written; 130 Ctrl-C or\n"
    "Ctrl-Break ended the run.\n";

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

// The BIOS's keyboard, through its INT 16h services and its data area:
// the enhanced keyboard's functions, which every AT-class BIOS has, hand on
// every key (F11, F12 and the grey keys too) as one word.
const int bios_keyboard = 0x16;
const int bios_key_waiting = 0x11;
const int bios_read_key = 0x10;
const int zero_flag = 0x40;
// The BIOS's Ctrl-Break flag: bit 7 of the byte at 0040:0071.
const unsigned long bios_break_byte = 0x471;
const unsigned char bios_break_bit = 0x80;

bool key_waiting()
{
   __dpmi_regs r;
   memset(&r, 0, sizeof r);
   r.h.ah = bios_key_waiting;
   __dpmi_int(bios_keyboard, &r);
   return !(r.x.flags & zero_flag);
}

unsigned read_key()
{
   __dpmi_regs r;
   memset(&r, 0, sizeof r);
   r.h.ah = bios_read_key;
   __dpmi_int(bios_keyboard, &r);
   return r.x.ax;
}

bool take_break()
{
   const unsigned char flags = _farpeekb(_dos_ds, bios_break_byte);
   if (!(flags & bios_break_bit))
      return false;
   _farpokeb(_dos_ds, bios_break_byte, flags & ~bios_break_bit);
   return true;
}

void give_time_away()
{
   __dpmi_yield();
}

const BiosKeyboard keyboard = {key_waiting, read_key, take_break, give_time_away};

// The interrupt key that the run has seen typed, if any: the run ends by it
// at its next step. The signal handler reads it, so it is the platform's.
Interrupt typed = Interrupt::none;

// Ends the run by the interrupt signal: the library's handler, while the
// library runs, returns the display to text mode, says its line and raises
// the signal again, for the handler below it, the program's.
[[noreturn]] void end_by_interrupt(Interrupt key)
{
   typed = key;
   raise(SIGINT);
   // Not reached: the program's handler exits.
   exit(interrupted_status);
}

// The program's end by the interrupt signal, below the library's: one line
// that says which key ended the run, in place of the C runtime's register
// dump and traceback, which a user would read as a crash.
void on_interrupt(int)
{
   fprintf(stderr, "%s: interrupted by %s\n", program_name, interrupt_key_name(typed));
   exit(interrupted_status);
}

bool end_posted()
{
   // Keys typed before the wait are discarded anyway; taking them as the
   // run goes keeps the BIOS's buffer from filling, and an interrupt key
   // among them from being missed.
   if (typed == Interrupt::none)
      typed = take_typed_keys(keyboard);
   return typed != Interrupt::none;
}

// The lines said while the template is shown, kept until text mode: the
// run's one place for them, as it has no state of a platform's own.
const int kept_line_count = 8;
char kept[kept_line_count][512];
FILE *kept_stream[kept_line_count];
int kept_lines = 0;

// Whether stream goes to the screen (DOS's console device), where a line
// would be written over the template; a file or another device takes it
// at once.
bool to_the_screen(FILE *stream)
{
   const int console_output = 0x02, device = 0x80;
   const short info = _get_dev_info(fileno(stream));
   return info != -1 && (info & device) && (info & console_output);
}

// The save: the file is written as the library's writer encodes it, under
// its temporary name, so that the run never holds the whole file in memory,
// which a small machine has not got to spare. The save is over before the
// run goes on.
NewFile saving;
int save_error = 0;

// Takes the next piece of the encoded file. A failure is kept, and told by
// start_saving in DOS's words; the writer is never refused, so that no
// reason of its own stands in for them.
int put_into_file(const unsigned char *bytes, size_t size, void *)
{
   if (save_error == 0)
      save_error = write_new_file(&saving, bytes, size, end_posted);
   return 0;
}

// At any end of the process: a save the run did not finish leaves no file.
void abandon_save()
{
   abandon_new_file(&saving);
}

void end_now()
{
   end_by_interrupt(typed);
}

// Says line on stream: a line for a file (a verdict redirected, say) is
// written at once, and its failure told; one for the screen is kept.
int say_line(FILE *stream, const char *line)
{
   if (!to_the_screen(stream)) {
      errno = 0;
      if (fprintf(stream, "%s\n", line) < 0 || fflush(stream) != 0 || ferror(stream))
         return errno ? errno : EIO;
      return 0;
   }
   if (kept_lines < kept_line_count) {
      snprintf(kept[kept_lines], sizeof kept[0], "%s", line);
      kept_stream[kept_lines++] = stream;
   }
   return 0;
}

void say_kept_lines()
{
   for (int i = 0; i < kept_lines; i++) {
      fprintf(kept_stream[i], "%s\n", kept[i]);
      fflush(kept_stream[i]);
   }
   kept_lines = 0;
}

FileNames file_names()
{
   if (long_names())
      return {file_name, difference_file_name};
   return {short_file_name, short_difference_name};
}

const char *prepare()
{
   // The C runtime's own Ctrl-C detection reads the keyboard's port ahead
   // of the BIOS, which can lose the BIOS a byte of a key (Ctrl-Break's
   // four among them); the program watches the BIOS instead.
   __djgpp_set_ctrl_c(0);
   signal(SIGINT, on_interrupt);
   atexit(abandon_save);
   // A Ctrl-Break pressed before the run (at the prompt) is not this run's.
   take_break();
   return nullptr;
}

BmpSink saving_sink()
{
   save_error = begin_new_file(&saving, file_names().saved);
   return BmpSink{put_into_file, nullptr};
}

void start_saving(const char *path)
{
   if (save_error == 0)
      save_error = finish_new_file(&saving, end_posted);
   abandon_save();
   // An interrupt key stops the save, and the run ends by it at once.
   if (end_posted())
      end_now();
   if (save_error)
      say(say_line, stderr, "%s: cannot write %s: %s", program_name, path, error_text(save_error));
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

void wait_for_keystroke()
{
   if (typed == Interrupt::none)
      typed = wait_for_bios_keystroke(keyboard);
}

}  // namespace

const Platform dos_platform = {
    .words = {.command = "testskin",
              .other_help = "/?",
              .about = about,
              .check = check,
              .statuses = statuses,
              .see_also = nullptr},
    .file_names = file_names,
    .prepare = prepare,
    .end_posted = end_posted,
    .end_now = end_now,
    .explain_start_failure = nullptr,
    .library_started = nullptr,
    .begin_mode_set = nullptr,
    .end_mode_set = nullptr,
    .set_graphics_mode = nullptr,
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
    .read_back_screen = read_back_dos_screen,
    .replace_file = replace_file,
    .say_line = say_line,
    .say_kept_lines = say_kept_lines,
    .end_for_a_reader_gone = end_for_a_reader_gone,
    .wait_for_keystroke = wait_for_keystroke,
    .begin_return_to_text_mode = nullptr,
    .end_return_to_text_mode = nullptr,
    .shut_down_library = allegro_exit,
};
