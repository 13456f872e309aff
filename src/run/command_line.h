// The command line. The program takes no arguments but --check, which
// checks the screen against the saved file, and --help (or -h) and
// --version, which only answer, touching nothing.
#ifndef TEST_SKIN_RUN_COMMAND_LINE_H
#define TEST_SKIN_RUN_COMMAND_LINE_H

#include <cstdio>

enum class Request { run, check, help, version, wrong };

// What the command line and its usage say that differs by platform.
struct CommandWords {
   // The command that runs the program ("test_skin", "testskin").
   const char *command;
   // The platform's own way to ask a program for help besides --help
   // ("/?" on DOS), or null.
   const char *other_help;
   // The usage's paragraphs: what the program does and what ends it; what
   // --check does, its lines indented as the option's column; and the exit
   // statuses. Each ends in a line break.
   const char *about;
   const char *check;
   const char *statuses;
   // Where more is said ("See test_skin(1)."), or null.
   const char *see_also;
};

// A wrong argument: one the program does not take, or one beside --check,
// which goes alone.
struct Refusal {
   const char *argument;
   bool beside_check;
};

// What the arguments ask for: the run when there are none, the checked run
// for --check alone; help when one of them is --help or -h (or the
// platform's other_help), else the version when one is --version. Any
// other argument is wrong, as is any beside --check, and *refusal tells
// the first such.
Request read_command_line(int argc, char **argv, const CommandWords &words, Refusal *refusal);

// Write the usage, or the line "test_skin VERSION", to out. Return false
// when it could not all be written.
bool print_usage(FILE *out, const CommandWords &words);
bool print_version(FILE *out);

// Writes the refusal of a wrong argument to out, in two short lines: the
// argument shown safely (see quoting.h), and where to find the usage.
void print_refusal(FILE *out, const Refusal &refusal, const CommandWords &words);

#endif
