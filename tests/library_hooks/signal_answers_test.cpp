// The program's own signal(), linked into this test as into the program:
// for a signal the program owns it changes nothing and reports the handler
// in place; any other it sets as the C library's signal() would. And the
// built program defines it where the dynamic linker finds it first.
#include "linux_os/signals.h"
#include "run/quoting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#ifndef TEST_SKIN_PROGRAM
#error "TEST_SKIN_PROGRAM must name the program"
#endif

namespace {

void first_handler(int) {}
void second_handler(int) {}

struct sigaction handling_of(int sig)
{
   struct sigaction now = {};
   sigaction(sig, nullptr, &now);
   return now;
}

TEST(LibrarySignal, AnOwnedSignalIsLeftAsItIs)
{
   for (int sig : {SIGINT, SIGTERM, SIGSEGV, SIGABRT, SIGPIPE, SIGTSTP, SIGRTMIN}) {
      SCOPED_TRACE(strsignal(sig));
      ASSERT_TRUE(owns_signal(sig));
      struct sigaction mine = {};
      mine.sa_handler = first_handler;
      mine.sa_flags = SA_NODEFER;
      ASSERT_EQ(sigaction(sig, &mine, nullptr), 0);

      EXPECT_EQ(signal(sig, second_handler), first_handler);
      EXPECT_EQ(handling_of(sig).sa_handler, first_handler);
      EXPECT_EQ(handling_of(sig).sa_flags & SA_NODEFER, SA_NODEFER) << "its flags were changed";
      signal(sig, SIG_DFL);
      EXPECT_EQ(handling_of(sig).sa_handler, first_handler);

      mine.sa_handler = SIG_DFL;
      mine.sa_flags = 0;
      sigaction(sig, &mine, nullptr);
   }
}

TEST(LibrarySignal, AnyOtherIsSetAsTheCLibraryWould)
{
   for (int sig : {SIGWINCH, SIGURG, SIGCHLD}) {
      SCOPED_TRACE(strsignal(sig));
      ASSERT_FALSE(owns_signal(sig));
      EXPECT_EQ(signal(sig, first_handler), SIG_DFL);
      const struct sigaction set = handling_of(sig);
      EXPECT_EQ(set.sa_handler, first_handler);
      EXPECT_TRUE(set.sa_flags & SA_RESTART) << "interrupted calls are not restarted";
      EXPECT_TRUE(sigismember(&set.sa_mask, sig)) << "the signal is not blocked in its handler";
      EXPECT_EQ(signal(sig, second_handler), first_handler);
      EXPECT_EQ(signal(sig, SIG_DFL), second_handler);
      EXPECT_EQ(handling_of(sig).sa_handler, SIG_DFL);
   }
   EXPECT_EQ(signal(0, first_handler), SIG_ERR);
   EXPECT_EQ(signal(SIGKILL, first_handler), SIG_ERR);
}

// Its definition is in the program's dynamic symbol table, where the
// graphics library's calls find it before the C library's.
TEST(LibrarySignal, TheBuiltProgramDefinesIt)
{
   const std::string command = "nm -D --defined-only " + shell_quoted(TEST_SKIN_PROGRAM);
   FILE *symbols = popen(command.c_str(), "r");
   ASSERT_NE(symbols, nullptr);
   bool defined = false;
   char line[512];
   while (fgets(line, sizeof line, symbols))
      defined = defined || std::string(line).find(" T signal\n") != std::string::npos;
   EXPECT_EQ(pclose(symbols), 0);
   EXPECT_TRUE(defined) << "the program does not define signal()";
}

}  // namespace
