// Replacing a file so that it is either the old file or the whole new one.
// Each platform defines it (posix/file_replacement.cpp, dos/).
#ifndef TEST_SKIN_RUN_REPLACE_FILE_H
#define TEST_SKIN_RUN_REPLACE_FILE_H

#include <cstddef>

// Writes data to a new file beside path, flushes it to disk, and only then
// gives it path's name, so that path holds either its old content or all
// of data. When cancelled() turns true before the new file takes the name,
// or any step fails, the new file is removed and path is left as it was
// (as far as the platform allows; see its file). Returns 0 on success, else
// the errno of the failed step (ECANCELED when cancelled, where the C
// library has it). Once path holds the new file, the save has succeeded;
// where the directory that names it could not then be flushed to disk, so
// that a crash may yet bring the earlier file back, *unflushed (unless
// null) is set to that errno, else to 0.
int replace_file(const char *path, const void *data, size_t size, bool (*cancelled)(),
                 int *unflushed = nullptr);

#endif
