// The display window's keyboard and close button, through the library.
#ifndef TEST_SKIN_LINUX_WINDOW_KEYBOARD_H
#define TEST_SKIN_LINUX_WINDOW_KEYBOARD_H

// Sets up the window's keyboard and discards what it has buffered. From then
// on a key pressed in the window, or its close button, posts a keystroke;
// Ctrl-C and Ctrl-Break post SIGINT instead (see linux_os/wakeup.h). Modifier
// keys on their own are not keystrokes.
void start_window_keyboard();

#endif
