// The command line. The program takes no arguments; --help (or -h) and
// --version only answer, touching nothing.
#ifndef TEST_SKIN_COMMAND_LINE_H
#define TEST_SKIN_COMMAND_LINE_H

#include <cstdio>

enum class Request { run, help, version, wrong };

// What the arguments ask for: the run when there are none; help when one of
// them is --help or -h, else the version when one is --version. Any other
// argument is wrong, and *wrong is set to the first such.
Request read_command_line(int argc, char **argv, const char **wrong);

// Write the usage, or the line "test_skin VERSION", to out. Return false
// when it could not all be written.
bool print_usage(FILE *out);
bool print_version(FILE *out);

// Writes the refusal of a wrong argument to out, in two short lines: the
// argument shown safely (see quoting.h), and where to find the usage.
void print_refusal(FILE *out, const char *wrong);

#endif
