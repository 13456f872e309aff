// A library preloaded into the program to hold its flush to disk: fsync
// creates the file named by TEST_SKIN_FSYNC_MARK, so that a test knows the
// save is under way, then sleeps TEST_SKIN_FSYNC_MS milliseconds before it
// flushes.
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

extern "C" int fsync(int fd)
{
   if (const char *mark = getenv("TEST_SKIN_FSYNC_MARK"))
      close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
   const char *ms = getenv("TEST_SKIN_FSYNC_MS");
   const long delay = ms ? atol(ms) : 0;
   struct timespec pause = {delay / 1000, delay % 1000 * 1000000};
   while (nanosleep(&pause, &pause) != 0) {
   }
   auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
   return real(fd);
}
