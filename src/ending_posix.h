// Ending the run at once, from any thread, when its orderly end cannot be
// had: the display is gone, or does not answer within the deadline.
#ifndef TEST_SKIN_ENDING_POSIX_H
#define TEST_SKIN_ENDING_POSIX_H

// Ends the process without shutting the library down. Removes an unfinished
// output file, restores the terminal, then reports the end: a termination
// signal posted or pending prints "Shutting down Allegro due to signal #N"
// and dies of it; otherwise the posted failure's line and exit status (see
// wakeup_posix.h). The first thread to call it ends the process; any other
// waits for that. Uses no locks that a thread stuck in the library can hold.
[[noreturn]] void end_now();

#endif
