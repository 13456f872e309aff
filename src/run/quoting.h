// Text from outside the program, made safe to show: a path quoted for the
// shell, so that a command the program suggests can be pasted as printed,
// and an argument escaped and cut short, so that a refusal stays two short
// lines and no raw byte reaches the terminal.
#ifndef TEST_SKIN_RUN_QUOTING_H
#define TEST_SKIN_RUN_QUOTING_H

#include <string>

// text as one word for a POSIX shell: unchanged when it holds only
// characters no shell treats specially, else in single quotes (a single
// quote in it written as '\'').
std::string shell_quoted(const char *text);

// The words of argv (ending in a null pointer), each shell_quoted, joined
// by spaces: a command line a shell reads back as the same words.
std::string shell_command(char *const *argv);

// An argument as a refusal shows it: printable ASCII as it is, a backslash
// as \\, the usual control characters as \n, \t and the like, and any other
// byte as \ooo in octal, as ls -b shows names; cut after at most
// shown_argument_limit characters, with "..." after the cut.
const size_t shown_argument_limit = 60;
std::string shown_argument(const char *argument);

#endif
