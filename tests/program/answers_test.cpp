// The command line, run for real: --help, --version and a wrong argument
// only answer, touching nothing else.
#include "support/program_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using CommandLineTest = ProgramTest;

// --help and --version answer on standard output and any other argument is
// refused, with no display needed and none connected to, the terminal left
// alone and no file touched.
TEST_F(CommandLineTest, TheCommandLineOnlyAnswers)
{
   const std::string version = read_file(source_dir() + "/VERSION");
   // Then, as the GNU tools print it, LICENSE's copyright line and licence.
   const std::string licence = read_file(source_dir() + "/LICENSE");
   const size_t at = licence.find("Copyright (c) ");
   ASSERT_NE(at, std::string::npos);
   const std::string holder = licence.substr(at + 14, licence.find('\n', at) - at - 14);
   ASSERT_EQ(licence.substr(0, 12), "MIT License\n");
   const std::string rest = "Copyright (C) " + holder + "\n" +
                            "License MIT: <https://opensource.org/licenses/MIT>.\n"
                            "This is free software: you are free to change and redistribute it.\n"
                            "There is NO WARRANTY, to the extent permitted by law.\n";
   // The usage line names every option.
   const std::string usage = "Usage: test_skin [--check | --help | -h | --version]\n";
   const struct {
      std::vector<std::string> arguments;
      int status;
      std::string out_begins, out_ends, err;
   } cases[] = {
       {{"--help"}, 0, usage, "\nSee test_skin(1).\n", ""},
       {{"-h"}, 0, usage, "\nSee test_skin(1).\n", ""},
       {{"--version"}, 0, "test_skin " + version + rest, "test_skin " + version + rest, ""},
       {{"--version", "--help"}, 0, usage, "", ""},
       {{"-x"}, 64, "", "", "test_skin: unknown argument '-x'\nTry 'test_skin --help'.\n"},
       {{"--help", "foo bar"}, 64, "", "",
        "test_skin: unknown argument 'foo bar'\nTry 'test_skin --help'.\n"},
       // --check goes alone.
       {{"--check", "--help"}, 64, "", "",
        "test_skin: --check goes alone, not with '--help'\nTry 'test_skin --help'.\n"},
       {{"--version", "--check"}, 64, "", "",
        "test_skin: --check goes alone, not with '--version'\nTry 'test_skin --help'.\n"},
       // Shown as the standard tools show one: escaped, and cut short.
       {{"\351\377\033[2J"}, 64, "", "",
        "test_skin: unknown argument '\\351\\377\\033[2J'\nTry 'test_skin --help'.\n"},
       {{std::string(100000, 'x')}, 64, "", "",
        "test_skin: unknown argument '" + std::string(60, 'x') + "...'\nTry 'test_skin --help'.\n"},
   };
   FakeXServer watched;
   ASSERT_FALSE(watched.display().empty());
   for (const auto &c : cases) {
      for (const std::string &display : {std::string(), watched.display()}) {
         SCOPED_TRACE(testing::PrintToString(c.arguments) + " with DISPLAY \"" + display + "\"");
         ScratchDir here;
         std::ofstream(here.file("test_skin.bmp")) << earlier;
         Launch l = launch(Stdin::pty, here.path());
         l.display = display;
         l.command = {program_path()};
         l.command.insert(l.command.end(), c.arguments.begin(), c.arguments.end());
         Running run = start_program(l);
         termios after;
         const int status = wait_program(&run, &after);
         ASSERT_TRUE(WIFEXITED(status)) << status;
         EXPECT_EQ(WEXITSTATUS(status), c.status);
         const std::string said = out(run);
         EXPECT_EQ(said.substr(0, c.out_begins.size()), c.out_begins);
         EXPECT_TRUE(said.size() >= c.out_ends.size() &&
                     said.compare(said.size() - c.out_ends.size(), c.out_ends.size(), c.out_ends) == 0)
             << said;
         EXPECT_EQ(err(run), c.err);
         EXPECT_EQ(read_file(here.file("test_skin.bmp")), earlier);
         EXPECT_EQ(here.entries(), std::vector<std::string>{"test_skin.bmp"});
         EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal changed";
      }
   }
   EXPECT_EQ(watched.connections(), 0) << "a display was connected to";
}

// The usage names the file, the ways the run ends and every exit status.
TEST_F(CommandLineTest, TheUsageSaysWhatTheProgramDoes)
{
   Launch l = launch(Stdin::dev_null);
   l.command = {program_path(), "--help"};
   Running run = start_program(l);
   ASSERT_EQ(wait_program(&run), 0);
   const std::string usage = out(run);
   for (const char *words : {"test_skin.bmp", "keystroke", "Ctrl-C", "--check", "test_skin-diff.bmp",
                             "0 done", "1 the program", "2 no 640x480", "3 test_skin.bmp",
                             "4 the display", "5 with --check", "6 with --check",
                             "64 a wrong argument", "74 this"})
      EXPECT_NE(usage.find(words), std::string::npos) << words << " not in:\n" << usage;
}

// An answer that cannot be written is a failure, said on standard error.
// A reader that has gone ends the program as it ends the standard tools:
// by SIGPIPE, silently, unless SIGPIPE was ignored when it started.
TEST_F(CommandLineTest, AnAnswerThatCannotBeWrittenFails)
{
   const struct {
      const char *name;
      bool full;            // standard output /dev/full; else a pipe whose reader has gone
      int ignored_signal;
      int sig;              // it dies of, or 0
      std::string err;
   } cases[] = {
       {"a full device", true, 0, 0,
        "test_skin: cannot write to standard output: No space left on device\n"},
       {"a reader that has gone", false, 0, SIGPIPE, ""},
       {"a reader that has gone, SIGPIPE ignored", false, SIGPIPE, 0,
        "test_skin: cannot write to standard output: Broken pipe\n"},
   };
   for (const auto &c : cases) {
      for (const char *option : {"--help", "--version"}) {
         SCOPED_TRACE(std::string(c.name) + ", " + option);
         ScratchDir here;
         Launch l = launch(Stdin::dev_null, here.path());
         if (c.full)
            l.command = {"sh", "-c", "exec \"$0\" \"$1\" >/dev/full", program_path(), option};
         else
            l.command = {program_path(), option};
         l.stdout_reader_gone = !c.full;
         l.ignored_signal = c.ignored_signal;
         Running run = start_program(l);
         const int status = wait_program(&run);
         if (c.sig) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.sig);
         } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 74);
         }
         EXPECT_EQ(err(run), c.err);
      }
   }
}

}  // namespace
