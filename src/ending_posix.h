// The end of the process, in one place for every early end: the last step
// of an orderly end after a termination signal or a failure, the same end
// at once when the orderly one cannot be had (the display is gone, or does
// not answer in time), and the end by a crash signal.
#ifndef TEST_SKIN_ENDING_POSIX_H
#define TEST_SKIN_ENDING_POSIX_H

#include <csignal>

// Call once, before any other thread exists: the signals that, arriving
// with a failure, end the process by themselves (a Ctrl-C that also took
// the display away, say). They must be blocked in every thread.
void set_ending_signals(const sigset_t *signals);

// Call once an end has been posted (see wakeup_posix.h). Ends the process
// without shutting the library down: removes an unfinished output file and
// the screen's shared memory if it is not yet marked for removal, restores
// the terminal (and the Linux console's virtual terminal, which the library
// may have left in graphics mode), then ends as posted. A signal, posted or still
// pending among the ending signals, prints "Shutting down Allegro due to
// signal #N" and the process dies of it; otherwise the posted failure's
// line is printed and its exit status given. Any thread may call it, at
// the same time as another: the outcome is settled by the first, each step
// is done once, and none waits for another thread, so an end stuck in a
// step (a line written to a stream that does not drain, say) cannot keep a
// later one, the deadline's, from ending the process. Uses no locks that a
// thread stuck in the library can hold.
[[noreturn]] void end_now();

// Async-signal-safe, for a crash signal's handler in any thread: restores
// the terminal, removes an unfinished output file, prints the same line and
// dies of sig.
[[noreturn]] void end_by_crash(int sig);

#endif
