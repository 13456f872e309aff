// The terminal on standard input, read key by key without echo during the
// keyboard wait, and always handed back in the state it was found in.
#ifndef TEST_SKIN_LINUX_OS_TERMINAL_H
#define TEST_SKIN_LINUX_OS_TERMINAL_H

// Whether fd is a terminal the run may change and read without SIGTTOU or
// SIGTTIN: its controlling terminal with its process group in the
// foreground, or a terminal that is not its session's at all (a run with no
// controlling terminal, started by su -c, sudo -b or setsid at a terminal,
// its standard input the terminal all the same), which job control does
// not hold from it.
bool terminal_ours_to_read(int fd);

// Whether fd is a terminal of another session than the run's, or of none,
// so that its interrupt key signals another process group than the run's.
bool terminal_of_another_session(int fd);

// Switches the terminal fd (ours to read) to key mode: no echo,
// non-canonical, one byte at a time (VMIN 1), the interrupt keys still
// turned into signals where the terminal is the run's own (on another
// session's they come as bytes: see interrupt_character). Discards
// everything typed before, a half-typed line included: the input queue, and
// then what discard_typeahead reads while the terminal is set not to wait
// for input (VMIN 0). Returns false, changing nothing, when fd is not a
// terminal ours to read; true when key mode is on already.
bool enter_key_mode(int fd, bool (*discard_typeahead)(int fd));

// In key mode on another session's terminal: the terminal's interrupt
// character (Ctrl-C), which comes as a byte there; else -1.
int interrupt_character();

// Restores the settings enter_key_mode found. Does nothing when key mode is
// not on; also runs at exit().
void leave_key_mode();

// Async-signal-safe, from any thread: restores the settings enter_key_mode
// found, if key mode is on, and leaves it on.
void restore_terminal();

#endif
