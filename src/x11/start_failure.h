// Why the graphics library could not start, where it runs under X.
#ifndef TEST_SKIN_X11_START_FAILURE_H
#define TEST_SKIN_X11_START_FAILURE_H

// Prints one line on standard error that says why, found out afresh: no
// DISPLAY, a display that cannot be opened or that refused the connection,
// too many open files, no threads or no memory, or else the library's
// configuration. argv is the command line as it was run (ending in a null
// pointer), which a suggested command repeats, each word quoted for the
// shell; init_errno is errno as the library's
// start left it, trusted only to tell of a lack of memory.
void explain_x_start_failure(char *const *argv, int init_errno);

#endif
