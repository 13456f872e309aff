// What the run (main.cpp) asks of the platform it runs on. Each platform
// defines every function here in a folder of its own: linux/ for X11 and
// the Linux console, dos/ for 32-bit DOS. Where a platform has nothing to
// do for a step, its function does nothing.
#ifndef TEST_SKIN_RUN_PLATFORM_H
#define TEST_SKIN_RUN_PLATFORM_H

#include "run/bmp_write.h"

#include <cstddef>
#include <cstdio>
#include <string>

struct BITMAP;

// The command that runs the program here ("test_skin"), and its usage, for
// --help and a refusal.
const char *command_name();
const char *usage_text();
// The platform's own way to ask a program for help besides --help ("/?" on
// DOS), or null.
const char *help_option();

// The names of the saved file and of --check's picture of its differences,
// as this platform's file system stores them and its user will find them:
// program.h's, or their short forms where only 8.3 names are kept.
const char *saved_file_name();
const char *difference_picture_name();

// Before the library starts: sets up what the platform needs so that any
// end of the run, early or late, hands the terminal and display back.
// Returns null, or what could not be set up ("cannot start a thread"),
// with errno set.
const char *prepare_platform();

// Ends the run in order if an end (a signal, a lost display) has come since
// the last step: hands back the terminal and the display, shuts the library
// down and ends the process as that end asks. Returns when none has come.
void end_if_posted();

// Whether an end has come: a save under way stops.
bool end_posted();

// Says on standard error why the library could not start, once the
// library's own lines are out. argv is the command line as it was run, for
// a command to suggest; init_errno is errno as the library's start left it.
void explain_start_failure(char *const *argv, int init_errno);

// Once the library has started.
void library_started();

// Around the mode set, which the platform may bound in time or watch over.
// begin_mode_set() is false where the platform knows that the mode cannot
// be set (why_no_mode() says why), and the mode set is not tried.
bool begin_mode_set();
void end_mode_set();

// Why the 640x480 256-colour mode could not be set: the platform's own
// finding where it has one (no framebuffer, say), else the library's.
std::string why_no_mode();

// The screen's kind when it is 8 bits deep but has no palette the program
// can set ("StaticGray"); else null.
const char *eight_bit_visual_without_palette();

// Shortcuts the platform may take on its own drivers, each undone by the
// second of its pair: the screen's updates held back while the template is
// drawn and sent once; the grey ramp's 64 palette changes sent as one; and
// the save's reads of view taken from the frame's lines.
void hold_screen_updates();
void release_screen_updates();
void gather_palette_updates();
void apply_gathered_palette_updates();
void read_view_directly(BITMAP *view);
void read_view_through_driver();

// Where the file to be saved goes as it is encoded, a piece at a time (see
// bmp_write.h); the platform holds it until start_saving.
BmpSink saving_sink();

// Starts saving what saving_sink() was given as path, whole or not at all
// (see replace_file.h); the save may go on while the run does. A failure is
// said (see say()) as soon as it is known.
void start_saving(const char *path);

// Waits until the saved file is in place under its name (its directory may
// yet be being flushed), or the save has failed; returns 0, or the errno of
// the failure. finish_saving() is still to be called.
int await_saved_file();

// Waits for the save to end; returns 0, or the errno of its failure. Any
// number of calls give the same result.
int finish_saving();

// Says one line, formatted as printf formats it, and a line break, on
// stream (stdout or stderr) while the template may be on the screen: at
// once where the screen is not the console's, else kept and said by
// say_kept_lines once the display is back in text mode. It allocates no
// memory, so that it can tell of a lack of it. Returns 0, or the errno of a
// line that could not be written (standard output closed when the run
// began counts as EBADF).
int say(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
void say_kept_lines();

// Ends the run, which has handed the display back, as the standard tools
// end when the reader of their output has gone: killed by SIGPIPE, silently.
[[noreturn]] void end_for_a_reader_gone();

// The keyboard wait: discards the keystrokes already waiting, then waits
// for one new keystroke (or an end, see end_if_posted).
void wait_for_keystroke();

// Around the return to text mode and the library's shutdown, which a
// display that no longer answers would hold for ever: the platform bounds
// them as it bounds every other end.
void begin_return_to_text_mode();
void end_return_to_text_mode();

// Shuts the library down, its keyboard first.
void shut_down_library();

#endif
