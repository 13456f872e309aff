// What the run (main.cpp) asks of the platform it runs on: one table of the
// run's steps, as the graphics library's system drivers are. A platform
// fills one in its own folder (linux/ for X11 and the Linux console, dos/
// for 32-bit DOS), and main.cpp alone holds it, handing it to the check
// (run/check_step.h). A step the platform has nothing to do for is null,
// and the run goes on without it; every platform has the file's names, the
// end's two, the save's four, the read-back, the replacement, say_line,
// the end for a reader gone, the keyboard wait and the library's shutdown.
#ifndef TEST_SKIN_RUN_PLATFORM_H
#define TEST_SKIN_RUN_PLATFORM_H

#include "check/shown_image.h"
#include "run/bmp_write.h"
#include "run/command_line.h"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

struct BITMAP;

// The names of the saved file and of --check's picture of its differences,
// as a platform's file system stores them and its user will find them.
struct FileNames {
   const char *saved;
   const char *differences;
};

struct Platform {
   // What the command line and the usage say here.
   CommandWords words;

   // The files' names: program.h's, or their short forms where only 8.3
   // names are kept.
   FileNames (*file_names)();

   // Before the library starts: sets up what the platform needs so that any
   // end of the run, early or late, hands the terminal and display back.
   // Returns null, or what could not be set up ("cannot start a thread"),
   // with errno set.
   const char *(*prepare)();

   // Whether an end has come (a signal, a lost display, an interrupt key):
   // a save under way stops. end_now() then ends the run in order as that
   // end asks (the terminal and the display handed back, the library shut
   // down), and does not return.
   bool (*end_posted)();
   void (*end_now)();

   // Says on standard error why the library could not start, once the
   // library's own lines are out. argv is the command line as it was run,
   // for a command to suggest; init_errno is errno as the start left it.
   // Null: the library's reason, or errno's, in one line.
   void (*explain_start_failure)(char *const *argv, int init_errno);

   // Once the library has started.
   void (*library_started)();

   // Around the mode set, which the platform may bound in time or watch
   // over. begin_mode_set() is false where the platform knows that the mode
   // cannot be set (why_no_mode() says why), and the mode set is not tried.
   bool (*begin_mode_set)();
   void (*end_mode_set)();
   // Sets the width x height mode at 8 bits as the platform asks for it
   // (the windowed drivers in turn, say); 0, or the library's -1. Null: the
   // library's own choice of driver.
   int (*set_graphics_mode)(int width, int height);
   // Why the 640x480 256-colour mode could not be set, where the platform
   // has a finding of its own (no framebuffer, say). Null: the library's.
   std::string (*why_no_mode)();

   // The screen's kind when it is 8 bits deep but has no palette the program
   // can set ("StaticGray"); else null.
   const char *(*eight_bit_visual_without_palette)();

   // Shortcuts the platform takes past the library on its own drivers, each
   // undone by the second of its pair: the screen's updates held back while
   // the template is drawn and sent once; the grey ramp's 64 palette
   // changes sent as one; and the save's reads of the view taken from the
   // frame's lines (which tells whether it does).
   void (*hold_screen_updates)();
   void (*release_screen_updates)();
   void (*gather_palette_updates)();
   void (*apply_gathered_palette_updates)();
   bool (*read_view_directly)(BITMAP *view);
   void (*read_view_through_driver)();

   // Where the file to be saved goes as it is encoded, a piece at a time
   // (see bmp_write.h); the platform holds it until start_saving.
   BmpSink (*saving_sink)();
   // Starts saving what saving_sink() was given as path, whole or not at
   // all; the save may go on while the run does. A failure is said (see
   // say_line) as soon as it is known.
   void (*start_saving)(const char *path);
   // Waits until the saved file is in place under its name (its directory
   // may yet be being flushed), or the save has failed; returns 0, or the
   // errno of the failure.
   int (*await_saved_file)();
   // Waits for the whole save, its directory's flush included, to end;
   // returns 0, or the errno of its failure. Any number of calls give the
   // same result.
   int (*finish_saving)();

   // Reads back the width x height frame as the screen shows it once the
   // saved file is in place (await_saved() waits for that, and tells
   // whether it is, into *saved), after the library's drawing has reached
   // it. The platform may read the screen while it waits, and again after
   // where the screen has changed meanwhile. Returns an empty string, or why
   // the screen cannot be read back.
   std::string (*read_back_screen)(int width, int height, const std::function<bool()> &await_saved,
                                   bool *saved, ShownImage *image);

   // Writes data to a new file beside path, flushed to the disk, and only
   // then gives it path's name, so that path holds either its old content
   // or all of data. When cancelled() turns true before the new file takes
   // the name, or any step fails, the new file is removed and path is left
   // as it was. Returns 0, or the errno of the failed step.
   int (*replace_file)(const char *path, const void *data, size_t size, bool (*cancelled)());

   // Says line and a line break on stream (stdout or stderr) while the
   // template may be on the screen: at once where the screen is not the
   // console's, else kept and said by say_kept_lines once the display is
   // back in text mode. It allocates no memory, so that it can tell of a
   // lack of it. Returns 0, or the errno of a line that could not be
   // written (standard output closed when the run began counts as EBADF).
   int (*say_line)(FILE *stream, const char *line);
   void (*say_kept_lines)();

   // Ends the run, which has handed the display back, as the standard tools
   // end when the reader of their output has gone; does not return.
   void (*end_for_a_reader_gone)();

   // The keyboard wait: discards the keystrokes already waiting, then waits
   // for one new keystroke, or an end (see end_posted).
   void (*wait_for_keystroke)();

   // Around the return to text mode and the library's shutdown, which a
   // display that no longer answers would hold for ever: the platform bounds
   // them as it bounds every other end.
   void (*begin_return_to_text_mode)();
   void (*end_return_to_text_mode)();

   // Shuts the library down, its keyboard first.
   void (*shut_down_library)();
};

#endif
