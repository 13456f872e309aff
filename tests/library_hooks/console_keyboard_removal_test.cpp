// The console's keyboard removed with the library's background processing
// held on the console only, with a stand-in background manager; the rest
// runs in a virtual machine (make test-console).
#include "library_hooks/library_hooks.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>
#include <gtest/gtest.h>

#include <string>

namespace {

std::string calls;
int held = 0;
void disable() { calls += "hold "; held++; }
void enable() { calls += "release "; held--; }
int disabled() { return held; }

TEST(RemoveKeyboardWhenIdle, HoldsTheBackgroundOnlyOnTheConsole)
{
   const struct {
      const char *name;
      int system;
      int multi_threaded;
      const char *calls;
   } cases[] = {
       {"the Linux console, a background thread", SYSTEM_LINUX, TRUE, "hold release "},
       {"the Linux console, no background thread", SYSTEM_LINUX, FALSE, ""},
       {"X", SYSTEM_XWINDOWS, TRUE, ""},
   };
   SYSTEM_DRIVER *own_system = system_driver;
   bg_manager *own_background = _unix_bg_man;
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      // A copy of the real driver, so that only the id differs and its other entries stay usable.
      SYSTEM_DRIVER system = *own_system;
      system.id = c.system;
      bg_manager background = {};
      background.multi_threaded = c.multi_threaded;
      background.disable_interrupts = disable;
      background.enable_interrupts = enable;
      background.interrupts_disabled = disabled;
      system_driver = &system;
      _unix_bg_man = &background;
      calls.clear();
      remove_keyboard_when_idle();
      // Both globals point at locals of this loop pass, so they are put back before those go out
      // of scope.
      system_driver = own_system;
      _unix_bg_man = own_background;
      EXPECT_EQ(calls, c.calls);
      // Catches a hold without its release; the count is not reset between cases, so an imbalance
      // would carry into the next.
      EXPECT_EQ(held, 0);
   }
}

}  // namespace
