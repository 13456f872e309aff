// The keyboard wait on the DOS console: the keystrokes already waiting are
// discarded, then one new keystroke is awaited. A function or cursor key
// arrives as two bytes, 0 and its scan code, and is one keystroke in both
// phases.
#ifndef TEST_SKIN_DOS_CONSOLE_KEYBOARD_H
#define TEST_SKIN_DOS_CONSOLE_KEYBOARD_H

// How the wait ended: with a keystroke, or with an interrupt key (Ctrl-C,
// or Ctrl-Break, which the BIOS hands on as 0 and 0) that reached the
// console as a key rather than as the interrupt signal, as it does when
// the key is read in the console's own call.
enum class ConsoleWaitEnd { keystroke, interrupt };

// key_waiting() tells whether a byte is waiting, consuming nothing;
// read_byte() reads one, blocking, without echo; idle() gives the time
// away while nothing is waiting. On DOS they are the C runtime's kbhit(),
// getch() and the DPMI host's yield.
ConsoleWaitEnd wait_for_console_keystroke(int (*key_waiting)(), int (*read_byte)(), void (*idle)());

#endif
