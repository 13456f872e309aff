// Quoting for the shell and showing an argument, against what a shell reads
// back and what the rule says a reader sees.
#include "run/quoting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What printf prints in sh, given its arguments as sh reads them.
std::string printed_by_sh(const std::string &arguments)
{
   const std::string command = "printf " + arguments;
   FILE *out = popen(command.c_str(), "r");
   std::string read;
   char buffer[256];
   size_t n;
   while (out && (n = fread(buffer, 1, sizeof buffer, out)) > 0)
      read.append(buffer, n);
   if (out)
      pclose(out);
   return read;
}

// What sh makes of a command line ending in the quoted word: the word as
// the command's one argument.
std::string as_read_by_sh(const std::string &word)
{
   return printed_by_sh("'%s' " + word);
}

TEST(ShellQuoted, ThePathReadsBackAsItWas)
{
   const struct {
      const char *path;
      bool unchanged;  // shown as it is, with no quotes
   } cases[] = {
       {"build/test_skin", true},
       {"/usr/local/bin/test_skin", true},
       {"/home/new user's (copy) dir/build/test_skin", false},
       {"a dir & (its) 'copy' $HOME/test_skin", false},
       {"semi;colon|pipe`tick`*?[x]~", false},
       {"'", false},
       {"", false},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.path);
      const std::string quoted = shell_quoted(c.path);
      EXPECT_EQ(quoted == c.path, c.unchanged) << quoted;
      EXPECT_EQ(as_read_by_sh(quoted), c.path);
   }
}

// A command line reads back as the same words, however many and whatever
// they hold.
TEST(ShellCommand, TheWordsReadBackAsTheyWere)
{
   const std::vector<std::vector<std::string>> cases = {
       {"build/test_skin"},
       {"build/test_skin", "--check"},
       {"/home/new user's dir/test_skin", "--check"},
       {"a b", "", "c*d", "$HOME"},
   };
   for (const auto &words : cases) {
      std::vector<char *> argv;
      std::string expected;
      for (const std::string &word : words) {
         argv.push_back(const_cast<char *>(word.c_str()));
         expected += "[" + word + "]";
      }
      argv.push_back(nullptr);
      const std::string command = shell_command(argv.data());
      SCOPED_TRACE(command);
      EXPECT_EQ(printed_by_sh("'[%s]' " + command), expected);
   }
}

TEST(ShownArgument, NonPrintableBytesAreEscapedAndALongOneIsCut)
{
   const std::string sixty(60, 'a');
   const struct {
      std::string argument;
      std::string shown;
   } cases[] = {
       {"-x", "-x"},
       {"foo bar", "foo bar"},
       {"\351\377", "\\351\\377"},
       {"a\nb\tc\rd\033[2J", "a\\nb\\tc\\rd\\033[2J"},
       {"back\\slash", "back\\\\slash"},
       {"caf\xc3\xa9", "caf\\303\\251"},
       {sixty, sixty},
       {sixty + "b", sixty + "..."},
       {std::string(100000, 'z'), std::string(60, 'z') + "..."},
       // An escape is never cut in two: 15 of them make 60 characters.
       {std::string(16, '\377'), [] {
           std::string s;
           for (int i = 0; i < 15; i++)
              s += "\\377";
           return s + "...";
        }()},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.argument.substr(0, 80)));
      EXPECT_EQ(shown_argument(c.argument.c_str()), c.shown);
      EXPECT_LE(shown_argument(c.argument.c_str()).size(), 63u);
   }
}

}  // namespace
