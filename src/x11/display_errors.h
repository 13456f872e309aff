// The X display's errors, handled by the program instead of Xlib's
// defaults, which print and call exit(): that would run the library's exit
// routine against a dead connection, from whatever thread met the error.
#ifndef TEST_SKIN_X11_DISPLAY_ERRORS_H
#define TEST_SKIN_X11_DISPLAY_ERRORS_H

// From now on a lost connection ends the process at once (see
// linux_os/ending.h), and a protocol error (the window destroyed by another
// client, say) is posted as a failure for the run to end in order. Either
// way the line is: test_skin: lost the display "NAME": WHAT.
void own_display_errors();

#endif
