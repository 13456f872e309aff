// The console keyboard's wait; see the header. It polls rather than blocks
// in the console's read, so that the time passes in the program's own
// code, where the C runtime sees Ctrl-C and Ctrl-Break as they are typed.
#include "dos/console_keyboard.h"

namespace {

const int ctrl_c = 3;
// The first byte of a function or cursor key.
const int extended = 0;
// What the BIOS hands on for Ctrl-Break: an extended key with scan code 0.
const int break_scan_code = 0;

// Reads one whole keystroke: one byte, or two for a function or cursor
// key. Returns whether it was an interrupt key.
bool read_keystroke(int (*read_byte)())
{
   const int first = read_byte();
   if (first == extended)
      return read_byte() == break_scan_code;
   return first == ctrl_c;
}

}  // namespace

ConsoleWaitEnd wait_for_console_keystroke(int (*key_waiting)(), int (*read_byte)(), void (*idle)())
{
   // The keystrokes typed before the wait, discarded; an interrupt key
   // among them ends the run as it would have when typed.
   while (key_waiting())
      if (read_keystroke(read_byte))
         return ConsoleWaitEnd::interrupt;

   // One new keystroke.
   while (!key_waiting())
      idle();
   return read_keystroke(read_byte) ? ConsoleWaitEnd::interrupt : ConsoleWaitEnd::keystroke;
}
