// The program's own handling of signals.
//
// The termination signals (INT, QUIT, TERM, HUP) are blocked in every thread
// and taken by one thread of the program's own, which posts them (see
// wakeup_posix.h) for the run to act on. So the library's own handler, which
// can abort when a signal lands while it holds its lock, never runs, and a
// signal is taken even while the main thread is stuck in the library.
#ifndef TEST_SKIN_SIGNALS_POSIX_H
#define TEST_SKIN_SIGNALS_POSIX_H

// Call first in main, before any other thread exists. Takes the termination
// signals, except those ignored when the program started, which stay ignored
// (as under nohup); ignores SIGPIPE and SIGXFSZ, so that a closed stream or a
// file-size limit fails the write instead of killing the process; and
// restores the terminal on a crash signal before the process dies of it.
// Returns false, with errno set, when the wakeup pipe or the signal thread
// cannot be made.
bool take_over_signals();

// Call after the library has started: puts back what the library changed,
// as it installs handlers of its own for several signals.
void reclaim_signals();

// Async-signal-safe. Gives the orderly end of the run a short bound: when
// the process still lives after it, the signal thread ends it at once (see
// ending_posix.h). Only the first call counts.
void arm_deadline();

// A termination signal that has arrived but was not yet taken, taken now;
// or 0.
int take_pending_signal();

// While on, SIGTSTP and SIGCONT only post a stop or a continue, so the wait
// can hand the terminal back before the process stops.
void catch_job_control(bool on);

// Stops the process as SIGTSTP's default action would, and returns once it
// is continued.
void stop_self();

// Ends the process with sig's default action, so its status shows sig.
// May be called from any thread.
[[noreturn]] void die_of_signal(int sig);

#endif
