// A line the run says, formatted as printf formats it, through the
// platform's say_line (see platform.h).
#ifndef TEST_SKIN_RUN_SAY_H
#define TEST_SKIN_RUN_SAY_H

#include <cstdio>

// Formats the line in a buffer of its own, allocating nothing, so that it
// can tell of a lack of memory, and hands it to say_line with stream.
// Returns what say_line returns: 0, or the errno of a line not written.
int say(int (*say_line)(FILE *stream, const char *line), FILE *stream, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

#endif
