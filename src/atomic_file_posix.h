// Replacing a file so that it is either the old file or the whole new one.
#ifndef TEST_SKIN_ATOMIC_FILE_POSIX_H
#define TEST_SKIN_ATOMIC_FILE_POSIX_H

#include <cstddef>
#include <pthread.h>

// Writes data to a new file beside path, flushes it to disk and renames it
// over path. The new file keeps the permission bits and group of the file it
// replaces (without the group's bits when its group cannot be kept); a new
// file gets what a plain create gives, 0666 less the umask. When cancelled()
// turns true before the rename, or any step fails, the new file is removed
// and path is left as it was. An interrupted write, flush or close is no
// failure. Returns 0 on success, else the errno of the failed step
// (ECANCELED when cancelled).
int replace_file(const char *path, const void *data, size_t size, bool (*cancelled)());

// A replacement that runs in a thread of its own while the caller goes on.
struct Replacement {
   const char *path;
   const void *data;  // must stay valid until finish_replacement returns
   size_t size;
   bool (*cancelled)();
   void (*failed)(int error);  // told at once of a failure, or null
   int error;     // replace_file's result, once finished
   bool running;  // in its thread
   pthread_t thread;
};

// Starts replace_file(path, data, size, cancelled) in a thread of its own,
// or runs it at once when no thread can be made. When it fails for any
// reason but being cancelled, failed (unless null) is called with the
// errno, in the replacement's thread, as soon as it has failed.
void start_replacement(Replacement *r, const char *path, const void *data, size_t size,
                       bool (*cancelled)(), void (*failed)(int error));

// Waits for the replacement to end and returns replace_file's result.
int finish_replacement(Replacement *r);

// For an end of the process from any thread: lets a replacement under way
// end (waiting a second at most), removes its new file if it is still there,
// and keeps any other replacement from starting.
void abandon_replacement();

// Async-signal-safe, for a crash handler: removes the new file of a
// replacement under way, if there is one, and keeps any other from being
// made. An open of it under way in another thread is waited for, a second
// at most, so that the file cannot appear after this has looked.
void remove_unfinished_file();

#endif
