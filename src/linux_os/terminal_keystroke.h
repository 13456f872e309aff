// What makes up one keystroke in the bytes a terminal sends.
#ifndef TEST_SKIN_LINUX_OS_TERMINAL_KEYSTROKE_H
#define TEST_SKIN_LINUX_OS_TERMINAL_KEYSTROKE_H

#include <cstddef>

// Whether the n bytes read so far are one whole keystroke: a single byte, a
// UTF-8 character, or an escape sequence (an arrow or function key). A lone
// ESC is incomplete; the reader decides by a pause that nothing follows.
bool keystroke_complete(const unsigned char *bytes, size_t n);

// Reads one whole keystroke from a terminal in key mode, one byte at a time
// so that nothing typed after it is taken. Returns its first byte, or -1 at
// end of input or on an error, when nothing could be read.
int read_keystroke(int fd);

#endif
