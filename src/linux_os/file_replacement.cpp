// Replacing a file through a new file in the same directory and a rename,
// which the file system performs as one step. The new file is made without
// a name (O_TMPFILE), written and flushed, and named only just before the
// rename, so that an end of any kind, SIGKILL included, leaves nothing
// named but in that instant. Where the file system cannot make a file
// without a name (some network and FAT file systems), or no /proc is
// mounted through which to name it, it is made under its temporary name
// from the start, and an end removes it.
#include "linux_os/file_replacement.h"

#include "linux_os/threads.h"
#include "linux_os/write_all.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary name while the new file has it. Global because an end from
// another thread, or a crash handler, has to find and remove it: the name,
// whether the file is taking it (its create or link under way, in the
// thread noted) or has it, and whether its removal has begun, after which
// no file takes it. The directory's name is kept beside it, for the file
// made without a name and for flushing the rename to disk.
enum { no_file, creating, created };
char unfinished[PATH_MAX];
char directory[PATH_MAX];
std::atomic<int> unfinished_state{no_file};
std::atomic<pid_t> creating_thread{0};
std::atomic<bool> removal_begun{false};

static_assert(std::atomic<int>::is_always_lock_free, "crash handlers need lock-free atomics");
static_assert(std::atomic<pid_t>::is_always_lock_free, "crash handlers need lock-free atomics");

// Gives the name in unfinished to a file, by make_name(): creating it, or
// linking one made without a name. Returns its result, -1 when it fails or
// the name's removal has begun (errno ECANCELED). An end that begins
// meanwhile sees the naming under way, and leaves the name's removal to a
// process that outlives this one (see remove_once_gone).
template <typename MakeName>
int take_unfinished_name(MakeName make_name)
{
   creating_thread = gettid();
   unfinished_state = creating;
   if (removal_begun) {
      unfinished_state = no_file;
      errno = ECANCELED;
      return -1;
   }
   const int result = make_name();
   const int error = errno;
   unfinished_state = result >= 0 ? created : no_file;
   errno = error;
   return result;
}

// Removes the file name once this process has gone, from a process of its
// own: for a file that an open still under way in another thread may yet
// create, however long the file system holds that open (a frozen file
// system holds it until it thaws, and the process cannot be gone before).
// The watcher learns that this process has gone when the pipe's last write
// end, held by this process alone, closes with it. Async-signal-safe, and
// kept so under AddressSanitizer, whose call before _exit() would take a
// lock the crashed thread may have held when the watcher was forked.
// Returns false when no such process could be made (no descriptor for its
// pipe, or no process), or could not outlive this one.
__attribute__((no_sanitize("address"))) bool remove_once_gone(const char *name)
{
   // The first process of a PID namespace (a container's init) takes every
   // other process of it along when it ends: none can outlive it.
   if (getpid() == 1)
      return false;
   int gone[2];
   if (pipe(gone) != 0)
      return false;
   const pid_t watcher = _Fork();
   if (watcher < 0) {
      close(gone[0]);
      close(gone[1]);
      return false;
   }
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
   return true;
}

// Names path's directory in directory. Made in place, so that saving needs
// no memory of its own. Returns false when the name does not fit.
bool name_directory(const char *path)
{
   const char *slash = strrchr(path, '/');
   const int base = slash ? static_cast<int>(slash - path + 1) : 0;
   const int d = base ? snprintf(directory, sizeof directory, "%.*s", base, path)
                      : snprintf(directory, sizeof directory, ".");
   return d > 0 && static_cast<size_t>(d) < sizeof directory;
}

// Names the temporary file in unfinished: hidden, beside path, and random,
// so that no earlier run's leftover, from this host or another, nor another
// process of the same number (in another PID namespace, or after a
// restart) takes it. Returns false when the name does not fit.
bool name_unfinished(const char *path)
{
   unsigned char random[8];
   if (getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
      // Without the kernel's randomness, the time and the process differ.
      static unsigned counter = 0;
      const unsigned long long mixed = static_cast<unsigned long long>(time(nullptr)) * 1000003u ^
                                       static_cast<unsigned long long>(getpid()) << 20 ^ ++counter;
      memcpy(random, &mixed, sizeof random);
   }
   char hex[2 * sizeof random + 1];
   for (size_t i = 0; i < sizeof random; i++)
      snprintf(hex + 2 * i, 3, "%02x", random[i]);
   const char *slash = strrchr(path, '/');
   const int base = slash ? static_cast<int>(slash - path + 1) : 0;
   const int n = snprintf(unfinished, sizeof unfinished, "%.*s.%s.%s.tmp", base, path,
                          path + base, hex);
   return n > 0 && static_cast<size_t>(n) < sizeof unfinished;
}

// How many random names a save tries before it gives up.
const int name_attempts = 100;

// Whether a file made without a name can be named later: the link that
// names it goes through /proc/self/fd, which a build chroot or a container
// may not have mounted.
bool unnamed_can_be_named()
{
   return access("/proc/self/fd", X_OK) == 0;
}

// Makes the new file without a name, in directory; -1 with errno set when
// it cannot, EOPNOTSUPP and the like where the file system cannot.
int create_unnamed()
{
   return open(directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Why no file could be made in directory: a directory that has been
// removed (a working directory deleted under the run, which Linux lets a
// process keep) is told as gone, whatever the create said (O_TMPFILE's
// EPERM, say); else the create's own reason.
int create_error(int error)
{
   struct stat st;
   return stat(directory, &st) == 0 && st.st_nlink == 0 ? ENOENT : error;
}

// Whether a failure to make a file without a name is the file system's
// (or an old kernel's) lack of the feature, so that a named one is made.
bool unnamed_unsupported(int error)
{
   return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Makes the new file under a fresh temporary name; -1 with errno set.
int create_named(const char *path)
{
   for (int attempt = 0; attempt < name_attempts; attempt++) {
      if (!name_unfinished(path)) {
         errno = ENAMETOOLONG;
         return -1;
      }
      const int fd = take_unfinished_name(
          [] { return open(unfinished, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
      if (fd >= 0 || errno != EEXIST)
         return fd;
   }
   errno = EEXIST;
   return -1;
}

// Gives the file made without a name, complete and on the disk, a fresh
// temporary name; 0 or an errno. The link through /proc/self/fd needs no
// privilege.
int name_unnamed(int fd, const char *path)
{
   char self[64];
   snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
   for (int attempt = 0; attempt < name_attempts; attempt++) {
      if (!name_unfinished(path))
         return ENAMETOOLONG;
      if (take_unfinished_name([&] {
             return linkat(AT_FDCWD, self, AT_FDCWD, unfinished, AT_SYMLINK_FOLLOW);
          }) == 0)
         return 0;
      if (errno != EEXIST)
         return errno;
   }
   return EEXIST;
}

// Gives the new file the permission bits of the file it replaces, so that a
// file kept private stays private, and its group where this process may
// set it; when the group cannot be kept, the group gets no access, as
// another group must not gain what the file's own group had. A new file
// keeps what its create gave it; only ENOENT means there is no earlier
// file, as any other failure to look may hide a private one. Returns 0 or
// an errno. A file system that refuses to set a mode (a FUSE or CIFS mount,
// bindfs --chmod-deny) fails nothing where the mode already holds, as on
// one that keeps no modes; where it does not, *unkept is set to its errno,
// else to 0.
int keep_permissions(int fd, const char *path, int *unkept)
{
   *unkept = 0;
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
   if ((now.st_mode & 0777) == mode || fchmod(fd, mode) == 0)
      return 0;
   const int refused = errno;
   if (fstat(fd, &now) != 0 || (now.st_mode & 0777) != mode)
      *unkept = refused;
   return 0;
}

// Copies the first size bytes of the file open as source, from its start,
// going on after short copies and interruptions unless cancelled. Returns 0
// or an errno; a source that ends early is an I/O error.
int copy_all(int fd, int source, size_t size, bool (*cancelled)())
{
   off_t offset = 0;
   while (static_cast<size_t>(offset) < size) {
      if (cancelled())
         return ECANCELED;
      const ssize_t n = sendfile(fd, source, &offset, size - static_cast<size_t>(offset));
      if (n < 0 && errno == EINTR)
         continue;
      if (n < 0)
         return errno;
      if (n == 0)
         return EIO;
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

int replace_file(const char *path, const void *data, size_t size, bool (*cancelled)(),
                 int *unflushed)
{
   return replace_file_with(path, Content{data, -1, size}, cancelled, unflushed);
}

int replace_file_with(const char *path, const Content &content, bool (*cancelled)(),
                      int *unflushed, void (*placed)(void *context, int error), void *context,
                      int *unkept)
{
   if (unflushed)
      *unflushed = 0;
   int unkept_here = 0;
   if (!unkept)
      unkept = &unkept_here;
   if (!name_directory(path))
      return ENAMETOOLONG;
   // Mode 0666 gives a file of our own with the permissions a plain create
   // would give (0666 less the umask); O_EXCL, where it is named, a file
   // no one else has.
   bool named = !unnamed_can_be_named();
   int fd = named ? -1 : create_unnamed();
   if (fd < 0 && (named || unnamed_unsupported(errno))) {
      fd = create_named(path);
      named = true;
   }
   if (fd < 0)
      return create_error(errno);

   int error = keep_permissions(fd, path, unkept);
   if (error == 0)
      error = content.data ? write_all(fd, static_cast<const unsigned char *>(content.data),
                                       content.size, cancelled)
                           : copy_all(fd, content.fd, content.size, cancelled);
   if (error == 0)
      error = flush_to_disk(fd);
   // Named only now that it is whole and on the disk.
   if (error == 0 && !named && (cancelled() || removal_begun))
      error = ECANCELED;
   if (error == 0 && !named)
      error = name_unnamed(fd, path);
   const int close_error = close_file(fd);
   if (error == 0)
      error = close_error;
   if (error == 0 && (cancelled() || removal_begun))
      error = ECANCELED;
   const bool renamed = error == 0 && rename(unfinished, path) == 0;
   if (error == 0 && !renamed)
      error = errno;

   if (!renamed && unfinished_state == created)
      unlink(unfinished);
   unfinished_state = no_file;
   // A step that failed once an end had begun to remove the file failed of
   // that end, not of its own.
   if (error != 0 && removal_begun)
      error = ECANCELED;
   if (placed)
      placed(context, error);
   // The new file is whole under its name: the save is done, though if the
   // directory cannot be flushed the name may not survive a crash.
   if (renamed) {
      const int unsynced = flush_directory();
      if (unflushed)
         *unflushed = unsynced;
   }
   return error;
}

namespace {

// A replacement's thread needs little stack.
const size_t replacement_stack = 128 * 1024;

// Notes that the replacement has placed the file or failed, and wakes a
// wait for that.
void settle(void *argument, int error)
{
   auto *r = static_cast<Replacement *>(argument);
   pthread_mutex_lock(&r->lock);
   if (!r->settled) {
      r->settled = true;
      r->place_error = error;
      pthread_cond_broadcast(&r->placed_or_failed);
   }
   pthread_mutex_unlock(&r->lock);
}

void *run_replacement(void *argument)
{
   auto *r = static_cast<Replacement *>(argument);
   r->error = replace_file_with(r->path, r->content, r->cancelled, &r->unflushed, settle, r, &r->unkept);
   settle(r, r->error);
   if (r->error != 0 && r->error != ECANCELED && r->failed)
      r->failed(r->error);
   if (r->error == 0 && r->unkept != 0 && r->left_unkept)
      r->left_unkept(r->unkept);
   if (r->error == 0 && r->unflushed != 0 && r->left_unflushed)
      r->left_unflushed(r->unflushed);
   return nullptr;
}

}  // namespace

void start_replacement(Replacement *r, const char *path, const Content &content,
                       bool (*cancelled)(), void (*failed)(int error),
                       void (*left_unflushed)(int error), void (*left_unkept)(int error))
{
   *r = {path, content, cancelled, failed, left_unflushed, left_unkept, 0, 0, 0, false, {}, {}, {}, false, 0};
   pthread_mutex_init(&r->lock, nullptr);
   pthread_cond_init(&r->placed_or_failed, nullptr);
   r->running = start_thread(&r->thread, run_replacement, r, replacement_stack) == 0;
   if (!r->running)
      run_replacement(r);
}

int await_placement(Replacement *r)
{
   pthread_mutex_lock(&r->lock);
   while (!r->settled)
      pthread_cond_wait(&r->placed_or_failed, &r->lock);
   const int error = r->place_error;
   pthread_mutex_unlock(&r->lock);
   return error;
}

int finish_replacement(Replacement *r)
{
   if (r->running)
      pthread_join(r->thread, nullptr);
   r->running = false;
   return r->error;
}

const char *remove_unfinished_file()
{
   if (removal_begun.exchange(true))
      return nullptr;
   // A create or link under way in another thread may yet make the name,
   // after this process has ended: its removal is left to a process that
   // outlives this one. In the naming thread itself the call has either
   // made the name or will never run again.
   if (unfinished_state == creating && creating_thread != gettid()) {
      if (!remove_once_gone(unfinished))
         return unfinished;
   } else if (unfinished_state != no_file) {
      unlink(unfinished);
   }
   return nullptr;
}
