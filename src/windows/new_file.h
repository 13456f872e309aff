// A file made whole before it takes its name, as far as Windows allows:
// written under a temporary name beside its path, flushed to the disk, and
// only then moved over the earlier file in one step (MoveFileEx, which
// replaces it). A failed or cancelled write never takes the name, and the
// earlier file stays as it was. Windows' refusals are told as the C
// runtime's errno values, so that the lines say what they say elsewhere
// ("Is a directory", "Permission denied", "No space left on device").
#ifndef TEST_SKIN_WINDOWS_NEW_FILE_H
#define TEST_SKIN_WINDOWS_NEW_FILE_H

#include <cstddef>

// Writes data as the new file at path, whole or not at all: 0, or the
// errno; a cancel (cancelled() turning true) takes back what was written.
int replace_file(const char *path, const void *data, size_t size, bool (*cancelled)());

#endif
