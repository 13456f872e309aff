// A library preloaded into the program to hold its create of the new file
// (one made without a name, or under a name ending in ".tmp"): open creates
// the file named by TEST_SKIN_OPEN_MARK, so that a test knows the create is
// under way, then waits TEST_SKIN_OPEN_MS milliseconds, before the real
// open or, with TEST_SKIN_OPEN_AFTER set, after it, as a file system that
// holds the call would. With TEST_SKIN_OPEN_NAMED set, a file cannot be
// made without a name (EOPNOTSUPP), as on file systems that cannot.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

void hold()
{
   if (const char *mark = getenv("TEST_SKIN_OPEN_MARK"))
      close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
   const char *ms = getenv("TEST_SKIN_OPEN_MS");
   const long delay = ms ? atol(ms) : 0;
   struct timespec pause = {delay / 1000, delay % 1000 * 1000000};
   while (nanosleep(&pause, &pause) != 0) {
   }
}

bool is_temporary(const char *path)
{
   const size_t n = strlen(path);
   return n > 4 && strcmp(path + n - 4, ".tmp") == 0;
}

}  // namespace

extern "C" int open(const char *path, int flags, ...)
{
   va_list args;
   va_start(args, flags);
   const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
   const mode_t mode = (flags & O_CREAT) || unnamed ? va_arg(args, mode_t) : 0;
   va_end(args);
   using Open = int (*)(const char *, int, ...);
   static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
   if (unnamed && getenv("TEST_SKIN_OPEN_NAMED")) {
      errno = EOPNOTSUPP;
      return -1;
   }
   if (!is_temporary(path) && !unnamed)
      return real(path, flags, mode);
   const bool after = getenv("TEST_SKIN_OPEN_AFTER") != nullptr;
   if (!after)
      hold();
   const int fd = real(path, flags, mode);
   if (after)
      hold();
   return fd;
}
