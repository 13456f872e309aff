// When the display last answered the run: each read of its connection that
// brings anything (a reply, an event or an error) is noted, so that a bound
// on a step that waits for the display counts the display's silence, not
// the step's length: a slow display that answers is not taken for a lost
// one, and a stopped one still ends the step within its bound.
#ifndef TEST_SKIN_LINUX_OS_ANSWERS_H
#define TEST_SKIN_LINUX_OS_ANSWERS_H

#include <cstdint>

// The time now, in nanoseconds of the monotonic clock. Async-signal-safe.
int64_t monotonic_now();

// Notes an answer now. Async-signal-safe, from any thread.
void note_answer();

// When the latest answer came (monotonic_now()'s time), or 0 before any.
int64_t last_answer();

#endif
