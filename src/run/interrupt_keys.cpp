// The interrupt keys; see the header.
#include "run/interrupt_keys.h"

#include "run/program.h"

#include <allegro.h>

const char *interrupt_key_name(Interrupt key)
{
   return key == Interrupt::ctrl_break ? "Ctrl-Break" : "Ctrl-C";
}

Interrupt interrupt_of_key(int key, bool ctrl)
{
   if ((key & 0xff) == ctrl_c_character)
      return Interrupt::ctrl_c;
   if (ctrl && key >> 8 == KEY_PAUSE)
      return Interrupt::ctrl_break;
   return Interrupt::none;
}
