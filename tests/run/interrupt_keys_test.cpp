// The interrupt keys as the library's keyboard hands them on: Ctrl-C by its
// character, whatever key the layout puts it on, and Ctrl-Break as Ctrl with
// Pause; every other key, Pause alone among them, is a keystroke.
#include "run/interrupt_keys.h"

#include <allegro.h>
#include <gtest/gtest.h>

namespace {

TEST(InterruptKeys, CtrlCAndCtrlBreakAreInterruptsAndNoOtherKey)
{
   const struct {
      const char *name;
      int key;  // scan code above character, as readkey() gives it
      bool ctrl;
      Interrupt interrupt;
   } cases[] = {
       {"Ctrl-C", KEY_C << 8 | 3, true, Interrupt::ctrl_c},
       {"Ctrl-C on another layout's key", KEY_J << 8 | 3, true, Interrupt::ctrl_c},
       {"Ctrl with Pause", KEY_PAUSE << 8, true, Interrupt::ctrl_break},
       {"Pause alone", KEY_PAUSE << 8, false, Interrupt::none},
       {"c", KEY_C << 8 | 'c', false, Interrupt::none},
       {"Ctrl-D", KEY_D << 8 | 4, true, Interrupt::none},
       {"F1", KEY_F1 << 8, false, Interrupt::none},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(interrupt_of_key(c.key, c.ctrl), c.interrupt);
   }
}

TEST(InterruptKeys, AreNamedAsTheUserKnowsThem)
{
   EXPECT_STREQ(interrupt_key_name(Interrupt::ctrl_c), "Ctrl-C");
   EXPECT_STREQ(interrupt_key_name(Interrupt::ctrl_break), "Ctrl-Break");
}

}  // namespace
