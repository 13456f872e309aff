// Bytes held in a memory file, or in memory; see the header.
#include "linux_os/held_bytes.h"

#include "linux_os/write_all.h"

#include <cerrno>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

int hold_bytes(const unsigned char *bytes, size_t size, void *context)
{
   auto *held = static_cast<HeldBytes *>(context);
   if (held->fd < 0 && !held->in_memory) {
      held->fd = memfd_create("test_skin.bmp", MFD_CLOEXEC);
      held->in_memory = held->fd < 0;
   }
   if (held->in_memory) {
      try {
         held->memory.insert(held->memory.end(), bytes, bytes + size);
      } catch (const std::bad_alloc &) {
         return ENOMEM;
      }
   } else if (const int error = write_all(held->fd, bytes, size)) {
      return error;
   }
   held->size += size;
   return 0;
}

Content held_content(const HeldBytes &held)
{
   if (held.in_memory)
      return Content{held.memory.data(), -1, held.size};
   // Nothing held yet is an empty file, in memory.
   static const unsigned char nothing = 0;
   return held.fd < 0 ? Content{&nothing, -1, 0} : Content{nullptr, held.fd, held.size};
}

void release_bytes(HeldBytes *held)
{
   if (held->fd >= 0)
      close(held->fd);
   *held = HeldBytes();
}
