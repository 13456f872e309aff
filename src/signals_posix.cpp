// The program's signal handling: one thread takes the termination signals
// and the deadline's alarm; handlers serve job control and crash signals.
#include "signals_posix.h"

#include "atomic_file_posix.h"
#include "ending_posix.h"
#include "terminal_posix.h"
#include "wakeup_posix.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <unistd.h>

namespace {

const int termination_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
const int crash_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// How long the orderly end may take (the display may not answer) before the
// process is ended at once.
const unsigned deadline_seconds = 2;

const size_t signal_thread_stack = 64 * 1024;

// Set before the signal thread starts and only read afterwards: which
// termination signals were ignored at the start, and what that thread takes
// (the others, and the deadline's SIGALRM).
sigset_t ignored_at_start;
sigset_t taken;
std::atomic<bool> deadline_armed{false};

void set_handler(int sig, void (*handler)(int), int flags = SA_RESTART)
{
   struct sigaction action = {};
   action.sa_handler = handler;
   sigemptyset(&action.sa_mask);
   action.sa_flags = flags;
   sigaction(sig, &action, nullptr);
}

void set_signal_blocked(int sig, bool blocked)
{
   sigset_t set;
   sigemptyset(&set);
   sigaddset(&set, sig);
   pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void *take_signals(void *)
{
   for (;;) {
      const int sig = sigwaitinfo(&taken, nullptr);
      if (sig == SIGALRM)
         end_now();  // the orderly end did not finish in time
      if (sig > 0) {
         post_signal(sig);
         arm_deadline();
      }
   }
}

// The default action, put back by SA_RESETHAND, ends the process once this
// returns: the signal raised again, or the faulting instruction run again.
void on_crash(int sig)
{
   restore_terminal();
   remove_unfinished_file();
   raise(sig);
}

void catch_crash_signals()
{
   for (int sig : crash_signals)
      set_handler(sig, on_crash, SA_RESETHAND);
}

void on_stop(int)
{
   post_stop();
}

void on_continue(int)
{
   post_continue();
}

}  // namespace

bool take_over_signals()
{
   sigset_t blocked;
   sigemptyset(&blocked);
   sigemptyset(&ignored_at_start);
   sigemptyset(&taken);
   for (int sig : termination_signals) {
      struct sigaction old;
      sigaction(sig, nullptr, &old);
      sigaddset(old.sa_handler == SIG_IGN ? &ignored_at_start : &taken, sig);
      sigaddset(&blocked, sig);
   }
   // A blocked signal that is ignored is dropped, so the alarm must not be.
   set_handler(SIGALRM, SIG_DFL);
   sigaddset(&taken, SIGALRM);
   sigaddset(&blocked, SIGALRM);
   // Every thread made from now on, the library's too, inherits this mask.
   pthread_sigmask(SIG_BLOCK, &blocked, nullptr);

   set_handler(SIGPIPE, SIG_IGN);
   set_handler(SIGXFSZ, SIG_IGN);
   catch_crash_signals();

   if (!open_wakeup())
      return false;
   // The thread needs little stack; a small one also starts under a tight
   // memory limit.
   pthread_attr_t attributes;
   pthread_attr_init(&attributes);
   pthread_attr_setstacksize(&attributes, signal_thread_stack);
   pthread_t thread;
   const int error = pthread_create(&thread, &attributes, take_signals, nullptr);
   pthread_attr_destroy(&attributes);
   if (error != 0) {
      errno = error;
      return false;
   }
   pthread_detach(thread);
   return true;
}

void reclaim_signals()
{
   // An ignored signal that arrived meanwhile is dropped here; a taken one
   // stays pending for the signal thread.
   for (int sig : termination_signals)
      set_handler(sig, sigismember(&ignored_at_start, sig) ? SIG_IGN : SIG_DFL);
   catch_crash_signals();
}

void arm_deadline()
{
   if (!deadline_armed.exchange(true))
      alarm(deadline_seconds);
}

int take_pending_signal()
{
   sigset_t wanted = taken;
   sigdelset(&wanted, SIGALRM);
   const struct timespec now = {0, 0};
   const int sig = sigtimedwait(&wanted, nullptr, &now);
   return sig > 0 ? sig : 0;
}

void catch_job_control(bool on)
{
   set_handler(SIGTSTP, on ? on_stop : SIG_DFL);
   set_handler(SIGCONT, on ? on_continue : SIG_DFL);
}

void stop_self()
{
   set_handler(SIGTSTP, SIG_DFL);
   set_signal_blocked(SIGTSTP, false);
   raise(SIGTSTP);
   set_handler(SIGTSTP, on_stop);
}

void die_of_signal(int sig)
{
   set_handler(sig, SIG_DFL);
   set_signal_blocked(sig, false);
   raise(sig);
   // A signal whose default action does not end the process still must.
   std::_Exit(128 + sig);
}
