// The Linux console's virtual terminal, when the graphics library runs
// there rather than under X: its state kept before the library starts, so
// that an end that cannot shut the library down still hands the console
// back in text mode with its keyboard as it was.
#ifndef TEST_SKIN_CONSOLE_VT_STATE_H
#define TEST_SKIN_CONSOLE_VT_STATE_H

// Call before the library starts: notes the display mode, keyboard mode and
// settings of the virtual terminal on fd, if it is one.
void keep_console_state(int fd);

// Async-signal-safe, from any thread: puts the virtual terminal noted by
// keep_console_state back as it was (text mode, its keyboard mode and
// settings). Does nothing when none was noted.
void restore_console_state();

#endif
