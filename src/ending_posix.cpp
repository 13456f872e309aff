// The immediate end of the process. Only system calls and the program's own
// state: the library may be stuck, or hold its lock in the calling thread,
// and a crash may have struck anywhere.
#include "ending_posix.h"

#include "atomic_file_posix.h"
#include "terminal_posix.h"
#include "wakeup_posix.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace {

// Global because several threads, or a crash handler, may reach the end at
// once: whether one of them is ending the process, and the ending signals,
// set before any other thread exists and only read afterwards.
std::atomic<bool> ending{false};
sigset_t ending_signals;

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

void say_shutdown(int sig)
{
   char line[64];
   snprintf(line, sizeof line, "Shutting down Allegro due to signal #%d\n", sig);
   say(line);
}

// Ends the process with sig's default action, so that its status shows sig,
// whatever handler sig had and in whichever thread this runs.
[[noreturn]] void die_of_signal(int sig)
{
   struct sigaction action = {};
   action.sa_handler = SIG_DFL;
   sigemptyset(&action.sa_mask);
   sigaction(sig, &action, nullptr);
   sigset_t set;
   sigemptyset(&set);
   sigaddset(&set, sig);
   pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
   raise(sig);
   // Only a signal whose default action does not end the process gets here.
   _exit(128 + sig);
}

// An ending signal that has arrived but was not yet taken, taken now; or 0.
// A timer's signal is the program's own deadline, not a request to end.
int take_pending_signal()
{
   const struct timespec now = {0, 0};
   for (;;) {
      siginfo_t info;
      const int sig = sigtimedwait(&ending_signals, &info, &now);
      if (sig < 0 && errno == EINTR)
         continue;
      if (sig <= 0)
         return 0;
      if (info.si_code != SI_TIMER)
         return sig;
   }
}

}  // namespace

void set_ending_signals(const sigset_t *signals)
{
   ending_signals = *signals;
}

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
      say_shutdown(sig);
      die_of_signal(sig);
   }
   int status;
   const char *line = posted_failure(&status);
   if (!line)  // nothing was posted: a fault in the program itself
      die_of_signal(SIGABRT);
   say(line);
   _exit(status);
}

void end_by_crash(int sig)
{
   // A crash during another end still ends the process at once; the line
   // is said once.
   const bool first = !ending.exchange(true);
   restore_terminal();
   remove_unfinished_file();
   if (first)
      say_shutdown(sig);
   die_of_signal(sig);
}
