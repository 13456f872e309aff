// The terminal on standard input, read key by key without echo during the
// keyboard wait, and always handed back in the state it was found in.
#ifndef TEST_SKIN_POSIX_TERMINAL_H
#define TEST_SKIN_POSIX_TERMINAL_H

// Whether fd is a terminal whose foreground process group is ours, so that
// it may be changed and read without SIGTTOU or SIGTTIN.
bool terminal_in_foreground(int fd);

// Switches the foreground terminal fd to key mode: no echo, non-canonical,
// one byte at a time (VMIN 1), the interrupt keys still turned into signals.
// Discards everything typed before, a half-typed line included: the input
// queue, and then what discard_typeahead reads while the terminal is set
// not to wait for input (VMIN 0). Returns false, changing nothing, when fd
// is not a terminal in the foreground; true when key mode is on already.
bool enter_key_mode(int fd, bool (*discard_typeahead)(int fd));

// Restores the settings enter_key_mode found. Does nothing when key mode is
// not on; also runs at exit().
void leave_key_mode();

// Async-signal-safe, from any thread: restores the settings enter_key_mode
// found, if key mode is on, and leaves it on.
void restore_terminal();

#endif
