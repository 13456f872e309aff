// The graphics library's signal() calls, answered by the program.
//
// While it starts, the library installs handlers of its own with signal()
// for the crash signals and the termination signals, and when it shuts down
// it puts back, again with signal(), what it found. Its handlers shut the
// library down from inside the signal, which can deadlock, or put ours back
// and raise the signal again; and signal() drops the flags our handlers were
// set with. The program handles those signals itself from its first step
// (see linux_os/signals.h), so it defines signal() here, in the program, where
// the dynamic linker finds it before the C library's: for a signal the
// program owns the call changes nothing and reports the handler in place;
// any other is set as the C library's signal() would.
#include "linux_os/signals.h"

#include <csignal>

extern "C" sighandler_t signal(int sig, sighandler_t handler)
{
   struct sigaction now;
   if (sigaction(sig, nullptr, &now) != 0)
      return SIG_ERR;
   if (owns_signal(sig))
      return now.sa_handler;

   // The C library's signal(): the handler stays, restarts interrupted
   // calls, and its own signal is blocked while it runs.
   struct sigaction action = {};
   action.sa_handler = handler;
   sigemptyset(&action.sa_mask);
   sigaddset(&action.sa_mask, sig);
   action.sa_flags = SA_RESTART;
   return sigaction(sig, &action, nullptr) == 0 ? now.sa_handler : SIG_ERR;
}
