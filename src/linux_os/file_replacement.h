// Replacing a file so that it is either the old file or the whole new one,
// on Linux's file systems, in the background if need be.
//
// replace_file writes data to a new file beside path, flushes it to disk,
// renames it over path and flushes the directory, so
// that the new name is on the disk too. The new file keeps the permission
// bits and group of the file it replaces (without the group's bits when its
// group cannot be kept); a new file gets what a plain create gives, 0666
// less the umask. When path cannot be looked at for any reason but its
// absence, the save fails, as it may hide a private file; a file system
// that will not set the bits fails nothing, and is told where the earlier
// file's bits are not the new one's. An interrupted
// write, flush or close is no failure; a failure to flush the directory is
// told after path holds the whole new file.
#ifndef TEST_SKIN_LINUX_OS_FILE_REPLACEMENT_H
#define TEST_SKIN_LINUX_OS_FILE_REPLACEMENT_H

#include <cstddef>
#include <pthread.h>

// Writes data to a new file beside path (see above), so that path holds
// either its old content or all of data. When cancelled() turns true before
// the new file takes the name, or any step fails, the new file is removed
// and path is left as it was. Returns 0 on success, else the errno of the
// failed step (ECANCELED when cancelled). Once path holds the new file, the
// save has succeeded; where the directory could not then be flushed,
// *unflushed (unless null) is set to that errno, else to 0.
int replace_file(const char *path, const void *data, size_t size, bool (*cancelled)(),
                 int *unflushed = nullptr);

// The new file's content: size bytes at data, or, where data is null, the
// first size bytes of the file open as fd, read from its start (a memory
// file that holds them outside the process's memory, say).
struct Content {
   const void *data;
   int fd;
   size_t size;
};

// replace_file with the content given so; placed (unless null) is called
// with context and 0 once path holds the new file, before its directory is
// flushed, or with the errno once the replacement has failed after making
// the new file. *unkept (unless null) is set to the errno of a file system
// that would not give the new file the earlier one's permission bits, or 0.
int replace_file_with(const char *path, const Content &content, bool (*cancelled)(),
                      int *unflushed = nullptr, void (*placed)(void *context, int error) = nullptr,
                      void *context = nullptr, int *unkept = nullptr);

// A replacement that runs in a thread of its own while the caller goes on.
struct Replacement {
   const char *path;
   Content content;  // its data or descriptor must stay valid until finish_replacement returns
   bool (*cancelled)();
   void (*failed)(int error);          // told at once of a failure, or null
   void (*left_unflushed)(int error);  // told at once that the directory was not flushed, or null
   void (*left_unkept)(int error);     // told at once that the permissions were not kept, or null
   int error;      // replace_file's result, once finished
   int unflushed;  // and its directory's
   int unkept;     // and its permissions
   bool running;   // in its thread
   pthread_t thread;
   // Whether path holds the new file, or the replacement failed without
   // that; and the error then.
   pthread_mutex_t lock;
   pthread_cond_t placed_or_failed;
   bool settled;
   int place_error;
};

// Starts replace_file_with(path, content, cancelled) in a thread of its own,
// or runs it at once when no thread can be made. When it fails for any
// reason but being cancelled, failed (unless null) is called with the
// errno, in the replacement's thread, as soon as it has failed; when it
// has replaced path but could not flush the directory, left_unflushed
// (unless null) is called so; when it could not keep the earlier file's
// permission bits, left_unkept (unless null).
void start_replacement(Replacement *r, const char *path, const Content &content,
                       bool (*cancelled)(), void (*failed)(int error),
                       void (*left_unflushed)(int error) = nullptr,
                       void (*left_unkept)(int error) = nullptr);

// Waits for the replacement to end and returns replace_file's result.
int finish_replacement(Replacement *r);

// Waits only until path holds the new file (its directory may yet be
// flushed), or the replacement has failed; returns 0 or the failure.
int await_placement(Replacement *r);

// Async-signal-safe, for an end of the process from any thread or a crash
// handler; waits for nothing. Removes the new file of a replacement under
// way, if it has a name, and keeps any other from being named. When
// another thread's create or link of the name is under way, which the file
// system may hold for any time, a process of its own removes the name once
// this one has gone. Returns null, or the name that may be left when no
// such process could be made.
const char *remove_unfinished_file();

#endif
