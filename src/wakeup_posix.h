// Events that arrive asynchronously, from signal handlers and from the
// library's keyboard thread, and wake the keyboard wait through a pipe.
#ifndef TEST_SKIN_WAKEUP_POSIX_H
#define TEST_SKIN_WAKEUP_POSIX_H

// Makes the pipe; call before anything can post. Returns false on failure.
bool open_wakeup();

// The read end, for poll(): readable once something has been posted.
int wakeup_fd();

// Async-signal-safe. A termination signal: the first one posted is kept.
void post_signal(int sig);
// Async-signal-safe. A keystroke in the display window (or its close button).
void post_keystroke();
// Async-signal-safe. A stop from the terminal (SIGTSTP), and the continue
// after it (SIGCONT).
void post_stop();
void post_continue();

// The signal posted so far, or 0.
int posted_signal();

// What was posted since the last call, other than a signal, which stays.
struct WakeEvents {
   bool keystroke;
   bool stop;
   bool resumed;
};
WakeEvents take_wake_events();

#endif
