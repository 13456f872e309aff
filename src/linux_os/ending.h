// The end of the process, in one place for every early end: the last step
// of an orderly end after a termination signal or a failure, the same end
// at once when the orderly one cannot be had (the display is gone, or does
// not answer in time), and the end by a crash signal.
#ifndef TEST_SKIN_LINUX_OS_ENDING_H
#define TEST_SKIN_LINUX_OS_ENDING_H

#include <csignal>

// Call once, before any other thread exists: the signals that, arriving
// with a failure, end the process by themselves (a Ctrl-C that also took
// the display away, say), as they are while the run takes every
// asynchronous signal, and as they are once the library has taken some for
// itself (see yield_signals_to_library in signals.h). They must be blocked in
// every thread.
void set_ending_signals(const sigset_t *signals, const sigset_t *signals_once_yielded);

// From any thread: from now on the ending signals are the second set.
void use_ending_signals_once_yielded();

// Call once, before any other thread exists: restore is called by every
// end, async-signal-safe, to put back what the platform changed that no
// orderly shutdown has put back yet (the Linux console's mode, say).
void set_restore_at_end(void (*restore)());

// Call once, before any other thread exists: the words an end by a signal
// says, followed by the signal's number, on a line of its own (the graphics
// library's "Shutting down Allegro due to signal #"); words must live for
// the process. Without them such an end says nothing.
void set_signal_line(const char *words);

// Call once an end has been posted (see linux_os/wakeup.h). Ends the process
// without shutting the library down: removes an unfinished output file,
// restores the terminal and whatever set_restore_at_end named, then ends
// as posted. A signal, posted or still pending among the ending signals,
// prints the signal's line (see set_signal_line) and the process dies of
// it; otherwise the posted failure's line is printed and its exit status
// given. Any thread may call it, at the same time as another: the outcome
// is settled by the first, each step is done once, and none waits for
// another thread, so an end stuck in a step (a line written to a stream
// that does not drain, say) cannot keep a later one, the deadline's, from
// ending the process. Uses no locks that a thread stuck in the library can
// hold.
[[noreturn]] void end_as_posted();

// Ends the process with sig's default action, so that its status shows sig,
// whatever handler sig had and in whichever thread this runs; where that
// action does not end it (the first process of a PID namespace, which the
// kernel keeps every signal from killing), exits with 128 + sig, as a
// shell would report the signal. Async-signal-safe.
[[noreturn]] void die_of_signal(int sig);

// Async-signal-safe, for a crash signal's handler in any thread: restores
// the terminal, removes an unfinished output file, prints the signal's line
// and dies of sig.
[[noreturn]] void end_by_crash(int sig);

#endif
