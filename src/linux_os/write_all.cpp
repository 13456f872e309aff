// Writing all of a buffer; see the header.
#include "linux_os/write_all.h"

#include <cerrno>
#include <unistd.h>

int write_all(int fd, const void *data, size_t size, bool (*cancelled)())
{
   const char *bytes = static_cast<const char *>(data);
   while (size > 0) {
      if (cancelled && cancelled())
         return ECANCELED;
      const ssize_t n = write(fd, bytes, size);
      if (n < 0 && errno == EINTR)
         continue;
      if (n < 0)
         return errno;
      if (n == 0)
         return EIO;
      bytes += n;
      size -= static_cast<size_t>(n);
   }
   return 0;
}
