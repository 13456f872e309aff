#include "linux_os/terminal_keystroke.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case is one keystroke as a terminal sends it: every proper prefix is
// incomplete and the whole is complete.
TEST(KeystrokeComplete, WholeKeystrokesAndTheirPrefixes)
{
   const struct {
      const char *name;
      std::string bytes;
   } cases[] = {
       {"letter", "a"},
       {"newline", "\n"},
       {"Ctrl-D", "\x04"},
       {"arrow up", "\x1b[A"},
       {"arrow with modifier", "\x1b[1;5C"},
       {"F5", "\x1b[15~"},
       {"F1 as SS3", "\x1bOP"},
       {"Linux console F1", "\x1b[[A"},
       {"Alt-x", "\x1bx"},
       {"two-byte UTF-8", "\xc3\xa9"},
       {"three-byte UTF-8", "\xe2\x82\xac"},
       {"four-byte UTF-8", "\xf0\x9f\x98\x80"},
   };
   for (const auto &c : cases) {
      const auto *bytes = reinterpret_cast<const unsigned char *>(c.bytes.data());
      for (size_t n = 1; n < c.bytes.size(); n++)
         EXPECT_FALSE(keystroke_complete(bytes, n)) << c.name << ", " << n << " bytes";
      EXPECT_TRUE(keystroke_complete(bytes, c.bytes.size())) << c.name;
   }
}

TEST(KeystrokeComplete, NothingAndALoneEscapeAreIncomplete)
{
   const unsigned char escape = 0x1b;
   EXPECT_FALSE(keystroke_complete(&escape, 0));
   EXPECT_FALSE(keystroke_complete(&escape, 1));
}

TEST(KeystrokeComplete, AnEndlessSequenceEndsAtTheLimit)
{
   const std::string runaway = "\x1b[" + std::string(40, '1');
   const auto *bytes = reinterpret_cast<const unsigned char *>(runaway.data());
   EXPECT_FALSE(keystroke_complete(bytes, 10));
   EXPECT_TRUE(keystroke_complete(bytes, runaway.size()));
}

}  // namespace
