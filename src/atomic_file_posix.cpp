// Replacing a file through a temporary file in the same directory and a
// rename, which the file system performs as one step.
#include "atomic_file_posix.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

// The temporary file while it exists, and a lock held while a file is being
// replaced. Global because an end from another thread, or a crash handler,
// has to find and remove it.
std::timed_mutex replacing;
char unfinished[PATH_MAX];
std::atomic<bool> unfinished_exists{false};

// How long an end waits for a write or flush under way to return.
const auto save_step_limit = std::chrono::seconds(1);

// A hidden name beside path, unique to this process and attempt.
std::string temporary_name(const std::string &path, int attempt)
{
   const size_t slash = path.rfind('/');
   const size_t base = slash == std::string::npos ? 0 : slash + 1;
   return path.substr(0, base) + "." + path.substr(base) + "." +
          std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
}

// Notes the name before the file exists, so it can never exist unnoted.
bool note_unfinished(const std::string &temp)
{
   if (temp.size() >= sizeof unfinished)
      return false;
   memcpy(unfinished, temp.c_str(), temp.size() + 1);
   unfinished_exists = true;
   return true;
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

}  // namespace

int replace_file(const char *path, const void *data, size_t size, bool (*cancelled)())
{
   std::lock_guard<std::timed_mutex> hold(replacing);

   // O_EXCL with mode 0666 gives a file of our own with the permissions a
   // plain create would give (0666 less the umask).
   std::string temp;
   int fd = -1;
   for (int attempt = 0; fd < 0 && attempt < 100; attempt++) {
      temp = temporary_name(path, attempt);
      if (!note_unfinished(temp))
         return ENAMETOOLONG;
      fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      unfinished_exists = fd >= 0;
      if (fd < 0 && errno != EEXIST)
         return errno;
   }
   if (fd < 0)
      return EEXIST;

   int error = write_all(fd, static_cast<const unsigned char *>(data), size, cancelled);
   if (error == 0 && fsync(fd) != 0)
      error = errno;
   if (close(fd) != 0 && error == 0)
      error = errno;
   if (error == 0 && cancelled())
      error = ECANCELED;
   if (error == 0 && rename(temp.c_str(), path) != 0)
      error = errno;

   if (error != 0)
      unlink(temp.c_str());
   unfinished_exists = false;
   return error;
}

namespace {

// A replacement's thread needs little stack.
const size_t replacement_stack = 128 * 1024;

void *run_replacement(void *argument)
{
   auto *r = static_cast<Replacement *>(argument);
   r->error = replace_file(r->path, r->data, r->size, r->cancelled);
   return nullptr;
}

}  // namespace

void start_replacement(Replacement *r, const char *path, const void *data, size_t size,
                       bool (*cancelled)())
{
   *r = {path, data, size, cancelled, 0, false, {}};
   pthread_attr_t attributes;
   pthread_attr_init(&attributes);
   pthread_attr_setstacksize(&attributes, replacement_stack);
   r->running = pthread_create(&r->thread, &attributes, run_replacement, r) == 0;
   pthread_attr_destroy(&attributes);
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

void abandon_replacement()
{
   // Never unlocked: no replacement may start once the process is ending.
   // A replacement under way normally lets go at once; one stuck in the
   // file system is given a short while, and its file is removed anyway.
   replacing.try_lock_for(save_step_limit);
   remove_unfinished_file();
}

void remove_unfinished_file()
{
   if (unfinished_exists)
      unlink(unfinished);
}
