// The BIOS keyboard's wait and its interrupt keys; see the header.
#include "dos/bios_keyboard.h"

#include "run/program.h"

namespace {

// The keystroke the BIOS puts in its buffer for Ctrl-Break, besides its flag.
const unsigned ctrl_break = 0x0000;

Interrupt interrupt_of(unsigned key)
{
   if (key == ctrl_break)
      return Interrupt::ctrl_break;
   return (key & 0xFF) == ctrl_c_character ? Interrupt::ctrl_c : Interrupt::none;
}

}  // namespace

Interrupt take_typed_keys(const BiosKeyboard &keyboard)
{
   Interrupt typed = keyboard.take_break() ? Interrupt::ctrl_break : Interrupt::none;
   while (keyboard.key_waiting()) {
      const Interrupt key = interrupt_of(keyboard.read_key());
      if (typed == Interrupt::none)
         typed = key;
   }
   return typed;
}

Interrupt wait_for_bios_keystroke(const BiosKeyboard &keyboard)
{
   // The keystrokes typed before the wait, discarded; an interrupt key
   // among them ends the run as it would have when typed.
   if (const Interrupt typed = take_typed_keys(keyboard); typed != Interrupt::none)
      return typed;

   // One new keystroke. Ctrl-Break is watched by its flag as well, which
   // holds it even where another program took its keystroke.
   while (!keyboard.key_waiting()) {
      if (keyboard.take_break())
         return Interrupt::ctrl_break;
      keyboard.idle();
   }
   return interrupt_of(keyboard.read_key());
}
