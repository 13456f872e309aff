// Reading one byte; see the header.
#include "linux_os/read_byte.h"

#include <cerrno>
#include <unistd.h>

ssize_t read_byte(int fd, unsigned char *byte)
{
   ssize_t n;
   do
      n = read(fd, byte, 1);
   while (n < 0 && errno == EINTR);
   return n;
}
