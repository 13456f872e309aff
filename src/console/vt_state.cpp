// The Linux console's virtual terminal; see the header.
#include "console/vt_state.h"

#include <atomic>
#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace {

// Global, as an end from any thread or a crash handler restores it: the
// virtual terminal's descriptor once its state is noted, and that state.
std::atomic<int> console_fd{-1};
int display_mode = KD_TEXT;
int keyboard_mode = K_XLATE;
struct termios settings;

}  // namespace

void keep_console_state(int fd)
{
   int mode;
   if (ioctl(fd, KDGETMODE, &mode) != 0 || ioctl(fd, KDGKBMODE, &keyboard_mode) != 0 ||
       tcgetattr(fd, &settings) != 0)
      return;
   display_mode = mode;
   console_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

void restore_console_state()
{
   const int fd = console_fd;
   if (fd < 0)
      return;
   ioctl(fd, KDSETMODE, display_mode);
   ioctl(fd, KDSKBMODE, keyboard_mode);
   tcsetattr(fd, TCSANOW, &settings);
}
