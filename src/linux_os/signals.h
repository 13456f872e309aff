// The program's own handling of signals. Every signal whose default action
// ends the process is handled by the program, in one of two ways:
//
// - The asynchronous ones, sent from outside (INT, QUIT, TERM and HUP, the
//   termination signals; and USR1, USR2, ALRM, XCPU, VTALRM, PROF, POLL,
//   PWR, STKFLT and the real-time signals) are blocked in every thread and
//   taken by one thread of the program's own, which posts them (see
//   linux_os/wakeup.h) for the run to end in order. So the library's own
//   handler, which can abort when a signal lands while it holds its lock,
//   never runs, and a signal is taken even while the main thread is stuck
//   in the library. Those ignored when the program started stay ignored.
// - The crash signals (SEGV, BUS, FPE, ILL, ABRT, TRAP, SYS), which a
//   faulting thread raises on itself, end the process at once from their
//   handler (see linux_os/ending.h).
//
// PIPE and XFSZ are ignored, so that a closed stream or a file-size limit
// fails the write instead of killing the process. When the signals cannot
// be waited for (a sandbox refusing the call), the run cannot start, or,
// should that happen later, ends with a line.
#ifndef TEST_SKIN_LINUX_OS_SIGNALS_H
#define TEST_SKIN_LINUX_OS_SIGNALS_H

// Call first in main, before any other thread exists. yieldable are the
// count signals that the library may later take for itself (see
// yield_signals_to_library). Returns null, or what could not be set up
// ("cannot start", "cannot start a thread", "cannot wait for signals")
// with errno set.
const char *take_over_signals(const int *yieldable = nullptr, int count = 0);

// Whether the program handles sig itself, so that nothing else may change
// its handling.
bool owns_signal(int sig);

// Async-signal-safe, from any thread: asks the run to end, by a signal or
// with a failure's line and exit status (see linux_os/wakeup.h), and gives
// that orderly end a short bound, the deadline, of 2 s without an answer
// from the display (see linux_os/answers.h): when the process still lives
// after that silence, it is ended at once (see linux_os/ending.h). The
// deadline is armed by the first request only.
void request_end(int sig);
void request_end(const char *line, int status);

// Call from the main thread once the library takes the yieldable signals
// for itself: from then on they are the library's, taken by its handlers in
// the main thread, and no longer end the run. Both sets of the signals that
// end the run are settled by take_over_signals, before any thread starts;
// this only chooses the second.
void yield_signals_to_library();

// A step of the run that the library may never finish (a window that the
// window manager never shows, or a display that no longer answers, keeps
// it waiting for ever), bounded from start_bounded_step to
// finish_bounded_step: when it has gone for seconds without an answer from
// the display (see linux_os/answers.h), however long it has taken, the run
// ends at once (see linux_os/ending.h) with line and status, unless a signal
// or another failure was posted first. line must live until the step has
// finished.
void start_bounded_step(int seconds, const char *line, int status);
void finish_bounded_step();

// While on, SIGTSTP and SIGCONT only post a stop or a continue, so the wait
// can hand the terminal back before the process stops.
void catch_job_control(bool on);

// Stops the process as SIGTSTP's default action would, and returns once it
// is continued.
void stop_self();

#endif
