// The console's virtual terminal: none is found where the controlling
// terminal is none or not a virtual terminal, and a descriptor lent as
// standard input is given back, the run's own standard input as it was.
// Finding a real virtual terminal runs in a virtual machine
// (make test-console).
#include "console/console_terminal.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs what in a child of a session of its own, with the pseudo-terminal
// as controlling terminal when with_terminal; returns what returned.
int in_a_session(bool with_terminal, int (*what)())
{
   int controller = -1, terminal = -1;
   if (openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0)
      return -2;
   const pid_t child = fork();
   if (child == 0) {
      setsid();
      if (with_terminal)
         ioctl(terminal, TIOCSCTTY, 0);
      _exit(what());
   }
   int status = 0;
   waitpid(child, &status, 0);
   close(controller);
   close(terminal);
   return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST(ConsoleTerminal, NoneWithoutAVirtualTerminal)
{
   auto found = []() -> int { return open_console_terminal() < 0 ? 0 : 1; };
   EXPECT_EQ(in_a_session(false, found), 0) << "found one with no controlling terminal";
   EXPECT_EQ(in_a_session(true, found), 0) << "took a pseudo-terminal for a virtual terminal";
}

// Which devices are the virtual terminals the library finds: by their
// major number and their number both, so that a pseudo-terminal numbered
// like one is not.
TEST(ConsoleTerminal, OnlyTheVirtualTerminalsOneTo24AreFound)
{
   const struct {
      const char *name;
      unsigned device;
      bool found;
   } cases[] = {
       {"/dev/tty1", makedev(4, 1), true},
       {"/dev/tty24", makedev(4, 24), true},
       {"/dev/tty0, the console's current one", makedev(4, 0), false},
       {"/dev/tty25", makedev(4, 25), false},
       {"/dev/ttyS0, a serial line", makedev(4, 64), false},
       {"/dev/pts/5, a pseudo-terminal", makedev(136, 5), false},
       {"/dev/console", makedev(5, 1), false},
   };
   for (const auto &c : cases)
      EXPECT_EQ(is_findable_virtual_terminal(c.device), c.found) << c.name;
}

TEST(ConsoleTerminal, ALentStandardInputIsGivenBack)
{
   auto lent = []() -> int {
      int pipe_ends[2];
      if (pipe(pipe_ends) != 0 || dup2(pipe_ends[0], STDIN_FILENO) < 0)
         return 10;
      struct stat own, shown, after;
      fstat(STDIN_FILENO, &own);
      const int other = open("/dev/null", O_RDONLY);
      const int kept = lend_as_standard_input(other);
      if (kept < 0)
         return 11;
      fstat(STDIN_FILENO, &shown);
      if (!is_same_terminal(STDIN_FILENO, other))
         return 12;  // a character device both: the same device
      give_back_standard_input(kept);
      fstat(STDIN_FILENO, &after);
      if (after.st_ino != own.st_ino || after.st_dev != own.st_dev || shown.st_ino == own.st_ino)
         return 13;
      if (fcntl(kept, F_GETFD) != -1)
         return 14;  // the kept descriptor is closed again
      return is_same_terminal(STDIN_FILENO, other) ? 15 : 0;  // a pipe is no terminal
   };
   EXPECT_EQ(in_a_session(false, lent), 0);
}

}  // namespace
