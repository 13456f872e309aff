// One byte read from a descriptor, going on after an interrupted read.
#ifndef TEST_SKIN_LINUX_OS_READ_BYTE_H
#define TEST_SKIN_LINUX_OS_READ_BYTE_H

#include <sys/types.h>

// Returns what read() returned for the one byte: 1, 0 at end of input, or
// -1 with errno set (never EINTR).
ssize_t read_byte(int fd, unsigned char *byte);

#endif
