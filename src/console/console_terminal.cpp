// The console's virtual terminal, found and lent; see the header.
#include "console/console_terminal.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The virtual terminals' device major number, and those the library looks
// among (/dev/tty1 to /dev/tty24).
const unsigned virtual_terminal_major = 4;
const unsigned last_findable_terminal = 24;

}  // namespace

const char no_console_terminal[] =
    "the Linux console needs a virtual terminal as the controlling terminal; "
    "run it from one, or on one with openvt -s -w -- test_skin";

bool is_findable_virtual_terminal(unsigned device)
{
   const unsigned number = minor(device);
   return major(device) == virtual_terminal_major && number >= 1 && number <= last_findable_terminal;
}

int open_console_terminal()
{
   const int controlling = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
   if (controlling < 0)
      return -1;
   unsigned device = 0;
   const bool known = ioctl(controlling, TIOCGDEV, &device) == 0;
   close(controlling);
   if (!known || !is_findable_virtual_terminal(device))
      return -1;
   char name[32];
   snprintf(name, sizeof name, "/dev/tty%u", minor(device));
   return open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

bool is_same_terminal(int fd, int console)
{
   struct stat a, b;
   // Compares the device numbers, so two separate opens of one terminal match; a file that is no
   // character device never does.
   return fstat(fd, &a) == 0 && fstat(console, &b) == 0 && S_ISCHR(a.st_mode) &&
          a.st_rdev == b.st_rdev;
}

int lend_as_standard_input(int console)
{
   // Numbered 3 or higher, so the copy can't land on a standard stream that happens to be closed.
   const int kept = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
   if (kept < 0)
      return -1;
   if (dup2(console, STDIN_FILENO) < 0) {
      close(kept);
      return -1;
   }
   return kept;
}

void give_back_standard_input(int kept)
{
   // Accepts the -1 of a failed lend, so the caller need not check first.
   if (kept < 0)
      return;
   dup2(kept, STDIN_FILENO);
   close(kept);
}
