// The final keyboard wait: discard what was typed before, then wait for one
// new keystroke from the display window, the terminal or standard input.
#ifndef TEST_SKIN_LINUX_OS_KEYBOARD_WAIT_H
#define TEST_SKIN_LINUX_OS_KEYBOARD_WAIT_H

// Discards the keystrokes already waiting on input_fd (a terminal's whole
// input queue, or the bytes already in a pipe), then blocks until one new
// keystroke arrives or an end (a signal or a failure) is posted (see
// linux_os/wakeup.h).
//
// input_fd is standard input, or -1 when the library's console keyboard owns
// it. A terminal counts only while this process is in its foreground and is
// read without echo. On any other input each byte is a keystroke, and its
// end (a read of 0 bytes) ends the wait at once, for an ended input can
// deliver no keystroke. An input that cannot be read at all (opened for
// writing only, or made unreadable by nohup) is no keyboard: the wait goes
// on for the window's key or an end.
//
// start_window_keyboard is called once, and only if the wait has to block:
// it sets up the window's keyboard, which posts its keystrokes.
void wait_for_keystroke_from(int input_fd, void (*start_window_keyboard)());

#endif
