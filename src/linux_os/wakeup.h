// Events that arrive asynchronously, from signals, from the library's input
// thread and from the display's error handlers, and wake the keyboard wait
// through a pipe.
#ifndef TEST_SKIN_LINUX_OS_WAKEUP_H
#define TEST_SKIN_LINUX_OS_WAKEUP_H

// Makes the pipe; call before anything can post. Returns false on failure.
bool open_wakeup();

// The read end, for poll(): readable once something has been posted.
int wakeup_fd();

// Every post below is async-signal-safe, may come from any thread and
// never waits for another.

// A termination signal: the first one posted is kept.
void post_signal(int sig);
// A failure that ends the run: the line to print on standard error and the
// exit status, which is never 0 (a post of 0 is refused, as it would read as
// success). The first one posted in full is kept; line is copied.
void post_failure(const char *line, int status);
// A keystroke in the display window (or its close button).
void post_keystroke();
// A stop from the terminal (SIGTSTP), and the continue after it (SIGCONT).
void post_stop();
void post_continue();

// The signal posted so far, or 0.
int posted_signal();
// The failure posted so far: its line, with *status set, or nullptr.
const char *posted_failure(int *status);
// Whether the run must end: a signal or a failure has been posted.
bool end_posted();

// What was posted since the last call, other than an end, which stays.
struct WakeEvents {
   bool keystroke;
   bool stop;
   bool resumed;
};
WakeEvents take_wake_events();

#endif
