// Writing all of a buffer to a descriptor.
#ifndef TEST_SKIN_LINUX_OS_WRITE_ALL_H
#define TEST_SKIN_LINUX_OS_WRITE_ALL_H

#include <cstddef>

// Writes all size bytes of data to fd, going on after short writes and
// interruptions, and stopping with ECANCELED before a write once
// cancelled() (where given) is true. Returns 0 or an errno (EIO for a write
// that takes nothing). Async-signal-safe.
int write_all(int fd, const void *data, size_t size, bool (*cancelled)() = nullptr);

#endif
