// A file made whole before it takes its name, as far as DOS allows: written
// under a temporary name beside its path (its extension replaced by ".$$$",
// as DOS programs name their files under way: "TEST_SKI.$$$"), committed to
// the disk, and only then renamed over the earlier file. DOS has no rename
// that replaces a file in one step: the earlier file is removed and then
// the new one renamed, so a power cut in that instant can leave the new
// file under its temporary name and none under path. A failed or cancelled
// write never takes the name, and the earlier file stays as it was.
//
// DOS's refusals are kept as DOS keeps them: a read-only file in the way is
// refused ("Permission denied"), as DOS's own commands refuse it, where the
// C runtime's remove() would clear its attribute and delete it; and the
// calls are DOS's own, so that a disk's refusal (write-protected, not
// ready) is read from DOS's extended error right after the call that met
// it. Errors are errno values or such DOS reasons (see dos_error.h).
#ifndef TEST_SKIN_DOS_NEW_FILE_H
#define TEST_SKIN_DOS_NEW_FILE_H

#include <cstddef>
#include <cstdio>

// Writes data as the new file at path, whole or not at all (see above):
// 0, or the error; a cancel (cancelled() turning true) takes back what
// was written, and leaves the earlier file.
int replace_file(const char *path, const void *data, size_t size, bool (*cancelled)());

struct NewFile {
   char path[FILENAME_MAX];
   char unfinished[FILENAME_MAX];
   bool replaces = false;  // there is an earlier file to replace
   int fd = -1;            // the temporary file, while it is open
   bool made = false;      // the temporary file exists
};

// Creates the temporary file for path; 0 or the error (EISDIR for a
// directory in path's place, EACCES for a read-only file there).
int begin_new_file(NewFile *file, const char *path);

// Writes data to it, a piece at a time, stopping with EINTR once
// cancelled() is true; a write that the disk takes only in part is ENOSPC.
int write_new_file(NewFile *file, const void *data, size_t size, bool (*cancelled)());

// Commits it to the disk and gives it path's name, unless cancelled() is
// true by then; 0 or the error. On any error the temporary file is removed.
int finish_new_file(NewFile *file, bool (*cancelled)());

// Closes and removes the temporary file, where there is one.
void abandon_new_file(NewFile *file);

#endif
