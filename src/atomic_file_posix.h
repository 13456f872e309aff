// Replacing a file so that it is either the old file or the whole new one.
#ifndef TEST_SKIN_ATOMIC_FILE_POSIX_H
#define TEST_SKIN_ATOMIC_FILE_POSIX_H

#include <cstddef>

// Writes data to a new file beside path, flushes it to disk and renames it
// over path. The new file gets the permissions a plain create would give.
// When cancelled() turns true before the rename, or any step fails, the new
// file is removed and path is left as it was. Returns 0 on success, else the
// errno of the failed step (ECANCELED when cancelled).
int replace_file(const char *path, const void *data, size_t size, bool (*cancelled)());

#endif
