// When the X driver's shared memory is the screen's; see the header. The
// library's calls are answered from any of its threads, so the state is
// global and atomic.
#include "screen_memory_x11.h"

#include <atomic>
#include <sys/shm.h>

namespace {

std::atomic<bool> wanted{false};
std::atomic<int> segment{-1};

}  // namespace

bool screen_memory_wanted()
{
   return wanted;
}

void note_screen_memory(int shmid)
{
   segment = shmid;
}

int screen_memory()
{
   return segment;
}

void remove_screen_memory()
{
   const int shmid = segment.exchange(-1);
   if (shmid >= 0)
      shmctl(shmid, IPC_RMID, nullptr);
}

ScreenMemoryKeptPrivate::ScreenMemoryKeptPrivate()
{
   wanted = true;
}

ScreenMemoryKeptPrivate::~ScreenMemoryKeptPrivate()
{
   wanted = false;
}
