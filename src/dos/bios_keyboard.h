// The keyboard as every PC's BIOS keeps it, whatever DOS runs: a buffer of
// keystrokes, each one word (its scan code above its character, so that a
// function or cursor key is one keystroke like any other), and a flag that
// the BIOS sets when Ctrl-Break is pressed. Reading it there, rather than
// through the DOS console, keeps the interrupt keys the program's own: a
// DOS takes Ctrl-C inside its console calls, echoes "^C" and goes on.
// No DOS headers, so that its tests run anywhere.
#ifndef TEST_SKIN_DOS_BIOS_KEYBOARD_H
#define TEST_SKIN_DOS_BIOS_KEYBOARD_H

#include "run/interrupt_keys.h"

// The BIOS's keyboard: whether a keystroke is waiting (consuming nothing),
// the next keystroke (one is waiting), whether Ctrl-Break was pressed since
// it was last asked (the flag is cleared by asking), and a way to give the
// time away while nothing is waiting.
struct BiosKeyboard {
   bool (*key_waiting)();
   unsigned (*read_key)();
   bool (*take_break)();
   void (*idle)();
};

// Reads and discards every keystroke waiting, so that none typed before the
// keyboard wait can end it, and tells whether an interrupt key was among
// them or flagged by the BIOS. Returns at once.
Interrupt take_typed_keys(const BiosKeyboard &keyboard);

// The keyboard wait: the keystrokes already waiting are discarded, then one
// new keystroke is awaited. Returns none when a keystroke ended the wait,
// else the interrupt key that did, typed before or during it.
Interrupt wait_for_bios_keystroke(const BiosKeyboard &keyboard);

#endif
