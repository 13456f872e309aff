// The program's own handling of termination and job-control signals.
#ifndef TEST_SKIN_SIGNALS_POSIX_H
#define TEST_SKIN_SIGNALS_POSIX_H

// From now on SIGINT, SIGQUIT, SIGTERM and SIGHUP only post the signal
// (see wakeup_posix.h); the run acts on it in normal context. Returns false
// when the wakeup pipe cannot be made.
bool catch_termination_signals();

// While on, SIGTSTP and SIGCONT only post a stop or a continue, so the wait
// can hand the terminal back before the process stops.
void catch_job_control(bool on);

// Stops the process as SIGTSTP's default action would, and returns once it
// is continued.
void stop_self();

// Ends the process with sig's default action, so its status shows sig.
[[noreturn]] void die_of_signal(int sig);

#endif
