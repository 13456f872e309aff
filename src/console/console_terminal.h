// The virtual terminal the library's Linux console drivers run on: the
// run's controlling terminal. The library finds its terminal from standard
// input alone, and where standard input is not a virtual terminal (a
// script's /dev/null, say) it looks for a free one and forks into the
// background, its first process ending at once with status 0 and nothing
// saved. So the run finds the terminal itself, and lends it to the library
// as standard input while the library first opens it; the run's own
// standard input is then as it was, and counts as it does under X.
#ifndef TEST_SKIN_CONSOLE_CONSOLE_TERMINAL_H
#define TEST_SKIN_CONSOLE_CONSOLE_TERMINAL_H

// Opens the controlling terminal's own device (/dev/ttyN) when it is one of
// the virtual terminals the library can find (1 to 24); else returns -1.
int open_console_terminal();

// Whether a terminal device (its number, as TIOCGDEV gives it) is one of
// those virtual terminals: a pseudo-terminal or the console's /dev/tty0 is
// not, whatever its number.
bool is_findable_virtual_terminal(unsigned device);

// Whether fd is the terminal open_console_terminal() opened as console.
bool is_same_terminal(int fd, int console);

// Makes console the standard input, and returns a descriptor of the run's
// own standard input, for give_back_standard_input(); -1 when it cannot.
int lend_as_standard_input(int console);
void give_back_standard_input(int kept);

// What the console drivers need where there is no such terminal.
extern const char no_console_terminal[];

#endif
