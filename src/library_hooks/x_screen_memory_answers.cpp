// The graphics library's shmget() and shmat() calls, answered by the
// program, where the dynamic linker finds them before the C library's: see
// library_hooks.h for why. Only the segment the library creates for the
// screen is changed; every other call is passed on as it is.
#include "library_hooks/library_hooks.h"

#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// How the library's X driver creates its segment.
const int driver_flags = IPC_CREAT | 0777;

template <typename F>
F next(const char *name)
{
   return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int shmget(key_t key, size_t size, int flags)
{
   static const auto real = next<int (*)(key_t, size_t, int)>("shmget");
   if (!x_screen_memory_kept_private() || key != IPC_PRIVATE || flags != driver_flags)
      return real(key, size, flags);
   // For its owner alone: no other user may read or change the frame shown.
   const int shmid = real(key, size, IPC_CREAT | 0600);
   if (shmid >= 0)
      note_x_screen_memory(shmid);
   return shmid;
}

extern "C" void *shmat(int shmid, const void *address, int flags)
{
   static const auto real = next<void *(*)(int, const void *, int)>("shmat");
   void *attached = real(shmid, address, flags);
   if (attached != reinterpret_cast<void *>(-1) && shmid >= 0 && shmid == x_screen_memory()) {
      // Attached here, the segment is marked for removal at once: it stays
      // while this process or the X server (which may still attach it, as
      // Linux allows) uses it, and the kernel frees it when the last lets go.
      shmctl(shmid, IPC_RMID, nullptr);
      note_x_screen_memory(-1);
   }
   return attached;
}
