// Terminal settings for the keyboard wait. The saved settings are global so
// that an end from any thread, a crash handler or an exit() can still
// restore them.
#include "linux_os/terminal.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace {

// Published after saved_settings is filled in, so whoever sees the fd sees
// the settings too.
std::atomic<int> key_mode_fd{-1};
struct termios saved_settings;
// The interrupt character, where the terminal in key mode is another
// session's and sends it as a byte; else -1.
int interrupt_byte = -1;

// Changes the settings with SIGTTOU blocked, so that the process is never
// stopped for touching the terminal when job control has just moved it to
// the background.
int set_settings(int fd, int when, const struct termios *settings)
{
   sigset_t ttou, old;
   sigemptyset(&ttou);
   sigaddset(&ttou, SIGTTOU);
   pthread_sigmask(SIG_BLOCK, &ttou, &old);
   const int result = tcsetattr(fd, when, settings);
   pthread_sigmask(SIG_SETMASK, &old, nullptr);
   return result;
}

}  // namespace

bool terminal_of_another_session(int fd)
{
   if (!isatty(fd))
      return false;
   const pid_t session = tcgetsid(fd);
   return session < 0 || session != getsid(0);
}

bool terminal_ours_to_read(int fd)
{
   return isatty(fd) && (terminal_of_another_session(fd) || tcgetpgrp(fd) == getpgrp());
}

int interrupt_character()
{
   return key_mode_fd >= 0 ? interrupt_byte : -1;
}

bool enter_key_mode(int fd, bool (*discard_typeahead)(int fd))
{
   static bool restore_at_exit = false;

   if (key_mode_fd >= 0)
      return key_mode_fd == fd;
   if (!terminal_ours_to_read(fd) || tcgetattr(fd, &saved_settings) != 0)
      return false;
   struct termios keys = saved_settings;
   keys.c_lflag &= ~(ICANON | ECHO);
   keys.c_cc[VTIME] = 0;
   // The run's own terminal turns the interrupt keys into signals for it;
   // another session's would signal that session's foreground instead, so
   // there they come as bytes, for the wait to tell.
   const bool foreign = terminal_of_another_session(fd);
   if (foreign)
      keys.c_lflag &= ~ISIG;
   else
      keys.c_lflag |= ISIG;
   interrupt_byte = foreign && (saved_settings.c_lflag & ISIG) && saved_settings.c_cc[VINTR] != _POSIX_VDISABLE
                        ? saved_settings.c_cc[VINTR]
                        : -1;

   // First without waiting for input (VMIN 0), to discard the typeahead:
   // TCSAFLUSH and tcflush drop the input queue and what the terminal has
   // buffered, and discard_typeahead whatever arrives after that.
   keys.c_cc[VMIN] = 0;
   if (set_settings(fd, TCSAFLUSH, &keys) != 0)
      return false;
   key_mode_fd = fd;
   if (!restore_at_exit)
      restore_at_exit = atexit(leave_key_mode) == 0;
   tcflush(fd, TCIFLUSH);
   discard_typeahead(fd);

   // Then one byte at a time: key mode proper.
   keys.c_cc[VMIN] = 1;
   return set_settings(fd, TCSANOW, &keys) == 0;
}

void leave_key_mode()
{
   restore_terminal();
   key_mode_fd = -1;
}

void restore_terminal()
{
   const int fd = key_mode_fd;
   if (fd >= 0)
      set_settings(fd, TCSANOW, &saved_settings);
}
