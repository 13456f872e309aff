// The DOS keyboard's wait and its interrupt keys, over a BIOS keyboard of
// the test's own: keystrokes waiting when the wait starts, keystrokes that
// arrive once it waits, and the BIOS's Ctrl-Break flag, as a PC's BIOS
// keeps them (a keystroke is its scan code above its character: F1 is
// 3B00, Ctrl-C 2E03, and Ctrl-Break both sets the flag and leaves 0000).
#include "dos/bios_keyboard.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// The BIOS: what is waiting, what arrives once the wait has given its time
// away so many times, and its Ctrl-Break flag (set now, or on arrival).
std::deque<unsigned> waiting, arriving;
bool break_flag = false, break_arrives = false;
int idled = 0;
int idles_before_arrival = 1;

bool key_waiting()
{
   return !waiting.empty();
}

unsigned read_key()
{
   // A read with nothing waiting would block for ever: the wait must not.
   EXPECT_FALSE(waiting.empty()) << "read with nothing waiting";
   if (waiting.empty())
      return 0xFFFF;
   const unsigned key = waiting.front();
   waiting.pop_front();
   return key;
}

bool take_break()
{
   const bool was = break_flag;
   break_flag = false;
   return was;
}

void idle()
{
   if (++idled < idles_before_arrival)
      return;
   waiting.insert(waiting.end(), arriving.begin(), arriving.end());
   arriving.clear();
   break_flag = break_flag || break_arrives;
   break_arrives = false;
}

const BiosKeyboard bios = {key_waiting, read_key, take_break, idle};

const unsigned a = 0x1E61, b = 0x3062, enter = 0x1C0D, f1 = 0x3B00, up = 0x48E0;
const unsigned ctrl_c = 0x2E03, ctrl_break = 0x0000;
// Ctrl-C as a keyboard layout other than the US one may deliver it.
const unsigned ctrl_c_elsewhere = 0x1503;

struct Bios {
   std::vector<unsigned> before, after;  // waiting at the start, arriving later
   bool break_before, break_after;       // the flag set at the start, or later
};

void set_up(const Bios &state)
{
   waiting.assign(state.before.begin(), state.before.end());
   arriving.assign(state.after.begin(), state.after.end());
   break_flag = state.break_before;
   break_arrives = state.break_after;
   idled = 0;
}

TEST(BiosKeyboard, WaitingKeysAreDiscardedAndOneNewKeystrokeOrAnInterruptKeyEndsTheWait)
{
   const struct {
      const char *name;
      Bios bios;
      Interrupt end;
      size_t left;  // keystrokes left unread
   } cases[] = {
       {"one new key", {{}, {a}, false, false}, Interrupt::none, 0},
       {"keys before it discarded", {{a, b, enter}, {a}, false, false}, Interrupt::none, 0},
       {"a function key before it", {{f1}, {a}, false, false}, Interrupt::none, 0},
       {"a function key as the new key", {{a}, {f1}, false, false}, Interrupt::none, 0},
       {"a grey cursor key as the new key", {{}, {up}, false, false}, Interrupt::none, 0},
       {"only the first new key", {{}, {a, b}, false, false}, Interrupt::none, 1},
       {"Ctrl-C as the new key", {{}, {ctrl_c}, false, false}, Interrupt::ctrl_c, 0},
       {"Ctrl-C on another layout", {{}, {ctrl_c_elsewhere}, false, false}, Interrupt::ctrl_c, 0},
       {"Ctrl-Break as the new key", {{}, {ctrl_break}, false, true}, Interrupt::ctrl_break, 0},
       {"Ctrl-Break's flag alone, its key taken by another program", {{}, {}, false, true},
        Interrupt::ctrl_break, 0},
       {"Ctrl-C typed before the wait", {{a, ctrl_c, b}, {a}, false, false}, Interrupt::ctrl_c, 1},
       {"Ctrl-Break typed before the wait", {{ctrl_break}, {a}, true, false},
        Interrupt::ctrl_break, 1},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      set_up(c.bios);
      EXPECT_EQ(wait_for_bios_keystroke(bios), c.end);
      EXPECT_EQ(waiting.size() + arriving.size(), c.left);
   }
}

// As the run goes, before its wait: every keystroke typed is taken, none
// ends anything, and an interrupt key among them, or Ctrl-Break's flag, is
// told, the first of them.
TEST(BiosKeyboard, TypedKeysAreTakenAndAnInterruptKeyAmongThemIsTold)
{
   const struct {
      const char *name;
      Bios bios;
      Interrupt told;
   } cases[] = {
       {"nothing typed", {{}, {}, false, false}, Interrupt::none},
       {"keys, a function key among them", {{a, f1, b}, {}, false, false}, Interrupt::none},
       {"Ctrl-C among them", {{a, ctrl_c, b}, {}, false, false}, Interrupt::ctrl_c},
       {"Ctrl-Break's flag and its key", {{ctrl_break, a}, {}, true, false}, Interrupt::ctrl_break},
       {"Ctrl-Break's flag alone", {{a}, {}, true, false}, Interrupt::ctrl_break},
       {"Ctrl-C, then Ctrl-Break", {{ctrl_c, ctrl_break}, {}, false, false}, Interrupt::ctrl_c},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      set_up(c.bios);
      EXPECT_EQ(take_typed_keys(bios), c.told);
      EXPECT_TRUE(waiting.empty()) << "a key typed was left";
      EXPECT_FALSE(break_flag) << "the flag was left set, for the next look to tell again";
      EXPECT_EQ(idled, 0) << "it waited";
   }
}

// The wait gives its time away for as long as nothing is waiting, and not
// once a key waits.
TEST(BiosKeyboard, TheWaitIdlesOnlyWhileNothingIsWaiting)
{
   for (int idles : {1, 5}) {
      SCOPED_TRACE(std::to_string(idles) + " idles before the key");
      set_up({{}, {a}, false, false});
      idles_before_arrival = idles;
      EXPECT_EQ(wait_for_bios_keystroke(bios), Interrupt::none);
      EXPECT_EQ(idled, idles);
   }
   idles_before_arrival = 1;
}

}  // namespace
