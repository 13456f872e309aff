// Signal handlers that only record the signal and wake the keyboard wait.
#include "signals_posix.h"

#include "wakeup_posix.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace {

void on_termination(int sig)
{
   post_signal(sig);
}

void on_stop(int)
{
   post_stop();
}

void on_continue(int)
{
   post_continue();
}

void set_handler(int sig, void (*handler)(int))
{
   struct sigaction action = {};
   action.sa_handler = handler;
   sigemptyset(&action.sa_mask);
   action.sa_flags = SA_RESTART;
   sigaction(sig, &action, nullptr);
}

void set_signal_blocked(int sig, bool blocked)
{
   sigset_t set;
   sigemptyset(&set);
   sigaddset(&set, sig);
   pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

bool catch_termination_signals()
{
   if (!open_wakeup())
      return false;
   for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
      set_handler(sig, on_termination);
      set_signal_blocked(sig, false);
   }
   return true;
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
