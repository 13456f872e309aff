// The command line read and answered with each platform's words as data:
// what each argument list asks for, and the usage and refusal composed
// from the words, with the platform's other way to ask for help or without
// it. (The program's own answers, with its real words, are tested in
// tests/program/answers_test.cpp.)
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const CommandWords unix_words = {"test_skin", nullptr, "What it does.\n", "what --check does\n",
                                 "Exit status: 0 done.\n", "See test_skin(1)."};
const CommandWords dos_words = {"testskin", "/?", "What it does.\n", "what --check does\n",
                                "Exit status: 0 done.\n", nullptr};

Request read(const CommandWords &words, std::vector<const char *> args, Refusal *refusal)
{
   args.insert(args.begin(), words.command);
   std::vector<char *> argv;
   for (const char *a : args)
      argv.push_back(const_cast<char *>(a));
   argv.push_back(nullptr);
   return read_command_line(int(args.size()), argv.data(), words, refusal);
}

// What a writer puts on a stream, as text.
template <typename Write>
std::string written(Write write)
{
   char *text = nullptr;
   size_t size = 0;
   FILE *out = open_memstream(&text, &size);
   write(out);
   fclose(out);
   std::string s(text, size);
   free(text);
   return s;
}

TEST(ReadCommandLine, EachArgumentListAsksForWhatItSays)
{
   const struct {
      const char *name;
      const CommandWords &words;
      std::vector<const char *> args;
      Request request;
      const char *refused;  // the argument told, where wrong
      bool beside_check;
   } cases[] = {
       {"none", unix_words, {}, Request::run, nullptr, false},
       {"--check", unix_words, {"--check"}, Request::check, nullptr, false},
       {"--help", unix_words, {"--help"}, Request::help, nullptr, false},
       {"-h", unix_words, {"-h"}, Request::help, nullptr, false},
       {"/? on DOS", dos_words, {"/?"}, Request::help, nullptr, false},
       {"/? elsewhere", unix_words, {"/?"}, Request::wrong, "/?", false},
       {"--version", unix_words, {"--version"}, Request::version, nullptr, false},
       {"help before the version", unix_words, {"--version", "--help"}, Request::help, nullptr, false},
       {"an unknown one", unix_words, {"-x"}, Request::wrong, "-x", false},
       {"an unknown one after a good one", dos_words, {"--version", "/h"}, Request::wrong, "/h", false},
       {"--check with help", unix_words, {"--check", "--help"}, Request::wrong, "--help", true},
       {"help with --check", dos_words, {"/?", "--check"}, Request::wrong, "/?", true},
       {"--check twice", unix_words, {"--check", "--check"}, Request::wrong, "--check", true},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      Refusal refusal = {};
      EXPECT_EQ(read(c.words, c.args, &refusal), c.request);
      if (c.refused) {
         ASSERT_NE(refusal.argument, nullptr);
         EXPECT_STREQ(refusal.argument, c.refused);
         EXPECT_EQ(refusal.beside_check, c.beside_check);
      }
   }
}

// The usage: the synopsis with the platform's options, its paragraphs as
// given, each option's text in one column two spaces after the widest
// option, and the pointer to more only where there is one.
TEST(PrintUsage, TheUsageIsComposedFromThePlatformsWords)
{
   const struct {
      const CommandWords &words;
      std::string expected;
   } cases[] = {
       {unix_words, "Usage: test_skin [--check | --help | -h | --version]\n"
                    "\n"
                    "What it does.\n"
                    "\n"
                    "  --check      what --check does\n"
                    "  --help, -h   print this and exit\n"
                    "  --version    print the version and exit\n"
                    "\n"
                    "Exit status: 0 done.\n"
                    "\n"
                    "See test_skin(1).\n"},
       {dos_words, "Usage: testskin [--check | --help | -h | /? | --version]\n"
                   "\n"
                   "What it does.\n"
                   "\n"
                   "  --check      what --check does\n"
                   "  --help, -h, /?  print this and exit\n"
                   "  --version    print the version and exit\n"
                   "\n"
                   "Exit status: 0 done.\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.words.command);
      bool ok = false;
      EXPECT_EQ(written([&](FILE *out) { ok = print_usage(out, c.words); }), c.expected);
      EXPECT_TRUE(ok);
   }
}

TEST(PrintRefusal, TheRefusalNamesTheArgumentAndThePlatformsCommand)
{
   EXPECT_EQ(written([](FILE *out) { print_refusal(out, {"-x", false}, dos_words); }),
             "test_skin: unknown argument '-x'\nTry 'testskin --help'.\n");
   EXPECT_EQ(written([](FILE *out) { print_refusal(out, {"--help", true}, unix_words); }),
             "test_skin: --check goes alone, not with '--help'\nTry 'test_skin --help'.\n");
}

}  // namespace
