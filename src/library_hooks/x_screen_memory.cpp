// When the X driver's shared memory is the screen's; see library_hooks.h.
// The library's calls are answered from any of its threads, and the end
// removes the segment from any thread or a crash handler, so the state is
// global and atomic.
#include "library_hooks/library_hooks.h"

#include <atomic>
#include <fcntl.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

std::atomic<bool> wanted{false};
std::atomic<int> segment{-1};

}  // namespace

void keep_x_screen_memory_private(bool on)
{
   wanted = on;
}

bool x_screen_memory_kept_private()
{
   return wanted;
}

void note_x_screen_memory(int shmid)
{
   segment = shmid;
}

int x_screen_memory()
{
   return segment;
}

namespace {

// Marks for removal every segment this process created and nothing has
// attached, as the kernel lists them ("key shmid perms size cpid lpid
// nattch ..." a line): a segment created in the instant before its id
// was noted. Only system calls and hand-made parsing: async-signal-safe.
void remove_unattached_segments()
{
   const int fd = open("/proc/sysvipc/shm", O_RDONLY | O_CLOEXEC);
   if (fd < 0)
      return;
   const long self = getpid();
   char buffer[8192];
   long fields[7];
   int field = 0, line = 0;
   bool in_number = false;
   ssize_t n;
   while ((n = read(fd, buffer, sizeof buffer)) > 0)
      for (ssize_t i = 0; i < n; i++) {
         const char c = buffer[i];
         if (c >= '0' && c <= '9') {
            if (!in_number && field < 7)
               fields[field] = 0;
            if (field < 7)
               fields[field] = fields[field] * 10 + (c - '0');
            in_number = true;
            continue;
         }
         if (in_number)
            field++;
         in_number = false;
         if (c != '\n')
            continue;
         // The first line is the heading; perms are octal, but unneeded.
         if (line++ > 0 && field >= 7 && fields[4] == self && fields[6] == 0)
            shmctl(static_cast<int>(fields[1]), IPC_RMID, nullptr);
         field = 0;
      }
   close(fd);
}

}  // namespace

void remove_x_screen_memory()
{
   const int shmid = segment.exchange(-1);
   if (shmid >= 0)
      shmctl(shmid, IPC_RMID, nullptr);
   else if (wanted)
      remove_unattached_segments();
}
