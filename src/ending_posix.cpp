// The immediate end of the run. Only system calls and the program's own
// state: the library may be stuck, or hold its lock in the calling thread.
#include "ending_posix.h"

#include "atomic_file_posix.h"
#include "signals_posix.h"
#include "terminal_posix.h"
#include "wakeup_posix.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Global because several threads may reach the end at once.
std::atomic<bool> ending{false};

// Writes text to standard error unbuffered; a closed stream loses it quietly.
void say(const char *text)
{
   size_t left = strlen(text);
   while (left > 0) {
      const ssize_t n = write(STDERR_FILENO, text, left);
      if (n < 0 && errno == EINTR)
         continue;
      if (n <= 0)
         return;
      text += n;
      left -= static_cast<size_t>(n);
   }
}

}  // namespace

void end_now()
{
   if (ending.exchange(true))
      for (;;)
         pause();

   abandon_replacement();
   restore_terminal();

   int sig = posted_signal();
   if (!sig)
      sig = take_pending_signal();
   if (sig) {
      char line[64];
      snprintf(line, sizeof line, "Shutting down Allegro due to signal #%d\n", sig);
      say(line);
      die_of_signal(sig);
   }
   int status;
   const char *line = posted_failure(&status);
   if (line)
      say(line);
   _exit(line ? status : 1);
}
