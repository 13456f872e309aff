// Removing the library's keyboard on the Linux console; see
// library_hooks.h. The library's Unix background manager is internal (its
// aintunix.h), so it is used only on the console, with that manager
// running in a thread of its own and both of its switches there.
#include "library_hooks/library_hooks.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>

void remove_keyboard_when_idle()
{
   bg_manager *background = _unix_bg_man;
   const bool held = system_driver && system_driver->id == SYSTEM_LINUX && background &&
                     background->multi_threaded && background->disable_interrupts &&
                     background->enable_interrupts;
   if (held)
      background->disable_interrupts();
   remove_keyboard();
   if (held)
      background->enable_interrupts();
}
