// The Linux console, when the graphics library runs there rather than under
// X: the state of its virtual terminal, kept so that an end that cannot shut
// the library down still hands the console back in text mode with its
// keyboard as it was; and the framebuffer, named when there is none.
#ifndef TEST_SKIN_CONSOLE_LINUX_H
#define TEST_SKIN_CONSOLE_LINUX_H

#include <string>

struct ShownImage;

// Call before the library starts: notes the display mode, keyboard mode and
// settings of the virtual terminal on fd, if it is one.
void keep_console_state(int fd);

// Async-signal-safe, from any thread: puts the virtual terminal noted by
// keep_console_state back as it was (text mode, its keyboard mode and
// settings). Does nothing when none was noted.
void restore_console_state();

// Removes the library's keyboard. On the Linux console the library's
// background thread reads the keyboard and may still be handling the key
// that ended the wait: the library's background processing is held while
// the keyboard goes, as the library holds it around its own changes. That
// reaches into the library's Unix background manager (its aintunix.h), and
// only on the console, with that manager running in a thread of its own;
// elsewhere remove_keyboard() alone.
void remove_keyboard_when_idle();

// The framebuffer device the library's fbcon driver uses: FRAMEBUFFER, else
// /dev/fb0.
const char *framebuffer_device();

// Why there is no framebuffer to set a mode on ("no framebuffer:
// /dev/fb0: No such file or directory"), or empty when there is one.
std::string missing_framebuffer();

// Reads back the width x height frame at the top left of the visible
// framebuffer, with its colormap. Returns an empty string, or why it
// cannot.
std::string read_back_framebuffer(int width, int height, ShownImage *image);

#endif
