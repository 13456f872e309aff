// The DOS console keyboard's wait, over a console of the test's own: bytes
// waiting when the wait starts, and bytes that arrive once it waits, as the
// DOS console hands them on (a function or cursor key as 0 and its scan
// code, Ctrl-Break as 0 and 0).
#include "dos/console_keyboard.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// The console: what is waiting, and what arrives once the wait has given
// its time away so many times.
std::deque<int> waiting, arriving;
int idled = 0;
int idles_before_arrival = 1;

int key_waiting()
{
   return !waiting.empty();
}

int read_byte()
{
   // A blocking read with nothing waiting would hang: the wait must not.
   EXPECT_FALSE(waiting.empty()) << "read with nothing waiting";
   if (waiting.empty())
      return -1;
   const int byte = waiting.front();
   waiting.pop_front();
   return byte;
}

void idle()
{
   if (++idled < idles_before_arrival)
      return;
   waiting.insert(waiting.end(), arriving.begin(), arriving.end());
   arriving.clear();
}

const int f1[] = {0, 59};
const int ctrl_c = 3;

TEST(ConsoleKeyboard, WaitingKeysAreDiscardedAndOneNewKeystrokeEndsTheWait)
{
   const struct {
      const char *name;
      std::vector<int> before, after;  // waiting at the start, arriving later
      ConsoleWaitEnd end;
      size_t left;  // bytes left unread
   } cases[] = {
       {"one new key", {}, {'a'}, ConsoleWaitEnd::keystroke, 0},
       {"keys before it discarded", {'a', 'b', 13}, {'c'}, ConsoleWaitEnd::keystroke, 0},
       {"a function key before it, discarded whole", {f1[0], f1[1]}, {'c'}, ConsoleWaitEnd::keystroke, 0},
       {"a function key as the new key, read whole", {'a'}, {f1[0], f1[1]}, ConsoleWaitEnd::keystroke, 0},
       {"only the first new key", {}, {'x', 'y'}, ConsoleWaitEnd::keystroke, 1},
       {"Ctrl-C as the new key", {}, {ctrl_c}, ConsoleWaitEnd::interrupt, 0},
       {"Ctrl-Break as the new key", {}, {0, 0}, ConsoleWaitEnd::interrupt, 0},
       {"Ctrl-C typed before the wait", {'a', ctrl_c, 'b'}, {'c'}, ConsoleWaitEnd::interrupt, 2},
       {"Ctrl-Break typed before the wait", {0, 0}, {'c'}, ConsoleWaitEnd::interrupt, 1},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      waiting.assign(c.before.begin(), c.before.end());
      arriving.assign(c.after.begin(), c.after.end());
      idled = 0;
      EXPECT_EQ(wait_for_console_keystroke(key_waiting, read_byte, idle), c.end);
      EXPECT_EQ(waiting.size() + arriving.size(), c.left);
   }
}

// The wait gives its time away for as long as nothing is waiting, and not
// once a key waits.
TEST(ConsoleKeyboard, TheWaitIdlesOnlyWhileNothingIsWaiting)
{
   for (int idles : {1, 5}) {
      SCOPED_TRACE(std::to_string(idles) + " idles before the key");
      waiting.clear();
      arriving.clear();
      idled = 0;
      idles_before_arrival = idles;
      arriving = {'k'};
      EXPECT_EQ(wait_for_console_keystroke(key_waiting, read_byte, idle), ConsoleWaitEnd::keystroke);
      EXPECT_EQ(idled, idles);
   }
   idles_before_arrival = 1;
}

}  // namespace
