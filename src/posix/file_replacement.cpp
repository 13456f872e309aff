// Replacing a file through a temporary file in the same directory and a
// rename, which the file system performs as one step.
#include "posix/file_replacement.h"

#include "posix/threads.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file while it exists. Global because an end from another
// thread, or a crash handler, has to find and remove it: its name, whether
// it is being created (its open under way, in the thread noted), or exists,
// and whether its removal has begun, after which none is created. The
// directory's name is kept beside it, for flushing the rename to disk.
enum { no_file, creating, created };
char unfinished[PATH_MAX];
char directory[PATH_MAX];
std::atomic<int> unfinished_state{no_file};
std::atomic<pid_t> creating_thread{0};
std::atomic<bool> removal_begun{false};

static_assert(std::atomic<int>::is_always_lock_free, "crash handlers need lock-free atomics");
static_assert(std::atomic<pid_t>::is_always_lock_free, "crash handlers need lock-free atomics");

// Creates the file named in unfinished; -1 when it cannot be made or its
// removal has begun (errno ECANCELED). An end that begins meanwhile sees
// the open under way, and leaves the file's removal to a process that
// outlives this one (see remove_once_gone).
int create_unfinished()
{
   creating_thread = gettid();
   unfinished_state = creating;
   if (removal_begun) {
      unfinished_state = no_file;
      errno = ECANCELED;
      return -1;
   }
   const int fd = open(unfinished, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
   const int error = errno;
   unfinished_state = fd >= 0 ? created : no_file;
   errno = error;
   return fd;
}

// Removes the file name once this process has gone, from a process of its
// own: for a file that an open still under way in another thread may yet
// create, however long the file system holds that open (a frozen file
// system holds it until it thaws, and the process cannot be gone before).
// The watcher learns that this process has gone when the pipe's last write
// end, held by this process alone, closes with it. Async-signal-safe, and
// kept so under AddressSanitizer, whose call before _exit() would take a
// lock the crashed thread may have held when the watcher was forked.
__attribute__((no_sanitize("address"))) void remove_once_gone(const char *name)
{
   int gone[2];
   if (pipe(gone) != 0)
      return;
   const pid_t watcher = _Fork();
   if (watcher == 0) {
      // Nothing of this process's is held but the pipe's read end: no
      // display connection, terminal or stream. It leaves the terminal's
      // session, and keeps blocked the signals this process takes: the
      // hang-up the terminal's group is sent when this process, its
      // session's leader, ends must not end it before its work is done.
      dup2(gone[0], STDIN_FILENO);
      close_range(STDIN_FILENO + 1, ~0U, 0);
      setsid();
      char byte;
      while (read(STDIN_FILENO, &byte, 1) != 0 && errno == EINTR) {
      }
      unlink(name);
      _exit(0);
   }
   close(gone[0]);
}

// Names the temporary file in unfinished: hidden, beside path, unique to
// this process and attempt; and path's directory in directory. Made in
// place, so that saving needs no memory of its own. Returns false when a
// name does not fit.
bool name_unfinished(const char *path, int attempt)
{
   const char *slash = strrchr(path, '/');
   const int base = slash ? static_cast<int>(slash - path + 1) : 0;
   const int n = snprintf(unfinished, sizeof unfinished, "%.*s.%s.%ld.%d.tmp", base, path,
                          path + base, static_cast<long>(getpid()), attempt);
   const int d = base ? snprintf(directory, sizeof directory, "%.*s", base, path)
                      : snprintf(directory, sizeof directory, ".");
   return n > 0 && static_cast<size_t>(n) < sizeof unfinished && d > 0 &&
          static_cast<size_t>(d) < sizeof directory;
}

// Gives the new file the permission bits of the file it replaces, so that a
// file kept private stays private, and its group where this process may
// set it; when the group cannot be kept, the group gets no access, as
// another group must not gain what the file's own group had. A new file
// keeps what its create gave it; only ENOENT means there is no earlier
// file, as any other failure to look may hide a private one. Returns 0 or
// an errno.
int keep_permissions(int fd, const char *path)
{
   struct stat old, now;
   if (stat(path, &old) != 0)
      return errno == ENOENT ? 0 : errno;
   if (!S_ISREG(old.st_mode))
      return 0;
   if (fstat(fd, &now) != 0)
      return errno;
   mode_t mode = old.st_mode & 0777;
   if (now.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
      mode &= ~S_IRWXG;
   return fchmod(fd, mode) == 0 ? 0 : errno;
}

// Writes all of data, going on after short writes and interruptions unless
// cancelled. Returns 0 or an errno.
int write_all(int fd, const unsigned char *data, size_t size, bool (*cancelled)())
{
   while (size > 0) {
      if (cancelled())
         return ECANCELED;
      const ssize_t n = write(fd, data, size);
      if (n < 0) {
         if (errno == EINTR)
            continue;
         return errno;
      }
      data += n;
      size -= static_cast<size_t>(n);
   }
   return 0;
}

// Flushes the file to disk, going on after interruptions.
int flush_to_disk(int fd)
{
   while (fsync(fd) != 0)
      if (errno != EINTR)
         return errno;
   return 0;
}

// Flushes the directory, so that the rename in it reaches the disk too. A
// file system that cannot flush a directory (EINVAL) has nothing to flush.
int flush_directory()
{
   const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
   if (fd < 0)
      return errno;
   int error = flush_to_disk(fd);
   if (error == EINVAL)
      error = 0;
   close(fd);
   return error;
}

// Closes the file. An interrupted close has still released the descriptor
// on Linux, so it is no failure and must not be repeated: the number may
// already belong to another file.
int close_file(int fd)
{
   return close(fd) == 0 || errno == EINTR ? 0 : errno;
}

}  // namespace

int replace_file(const char *path, const void *data, size_t size, bool (*cancelled)())
{
   // O_EXCL with mode 0666 gives a file of our own with the permissions a
   // plain create would give (0666 less the umask).
   int fd = -1;
   for (int attempt = 0; fd < 0 && attempt < 100; attempt++) {
      if (!name_unfinished(path, attempt))
         return ENAMETOOLONG;
      fd = create_unfinished();
      if (fd < 0 && errno != EEXIST)
         return errno;
   }
   if (fd < 0)
      return EEXIST;

   int error = keep_permissions(fd, path);
   if (error == 0)
      error = write_all(fd, static_cast<const unsigned char *>(data), size, cancelled);
   if (error == 0)
      error = flush_to_disk(fd);
   const int close_error = close_file(fd);
   if (error == 0)
      error = close_error;
   if (error == 0 && (cancelled() || removal_begun))
      error = ECANCELED;
   const bool renamed = error == 0 && rename(unfinished, path) == 0;
   if (error == 0 && !renamed)
      error = errno;

   if (!renamed)
      unlink(unfinished);
   unfinished_state = no_file;
   // A step that failed once an end had begun to remove the file failed of
   // that end, not of its own.
   if (error != 0 && removal_begun)
      error = ECANCELED;
   // The new file is complete under its name; a failure to flush the
   // directory still fails the save, as the name may not survive a crash.
   if (renamed)
      error = flush_directory();
   return error;
}

namespace {

// A replacement's thread needs little stack.
const size_t replacement_stack = 128 * 1024;

void *run_replacement(void *argument)
{
   auto *r = static_cast<Replacement *>(argument);
   r->error = replace_file(r->path, r->data, r->size, r->cancelled);
   if (r->error != 0 && r->error != ECANCELED && r->failed)
      r->failed(r->error);
   return nullptr;
}

}  // namespace

void start_replacement(Replacement *r, const char *path, const void *data, size_t size,
                       bool (*cancelled)(), void (*failed)(int error))
{
   *r = {path, data, size, cancelled, failed, 0, false, {}};
   r->running = start_thread(&r->thread, run_replacement, r, replacement_stack) == 0;
   if (!r->running)
      run_replacement(r);
}

int finish_replacement(Replacement *r)
{
   if (r->running)
      pthread_join(r->thread, nullptr);
   r->running = false;
   return r->error;
}

void remove_unfinished_file()
{
   if (removal_begun.exchange(true))
      return;
   // An open under way in another thread may yet make the file, after this
   // process has ended: its removal is left to a process that outlives this
   // one. In the creating thread itself the open has either made the file
   // or will never run again.
   if (unfinished_state == creating && creating_thread != gettid())
      remove_once_gone(unfinished);
   else if (unfinished_state != no_file)
      unlink(unfinished);
}
