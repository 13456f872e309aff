// Filling in closed standard streams; see the header.
#include "posix/standard_streams.h"

#include <cerrno>
#include <fcntl.h>

void open_missing_standard_streams()
{
   for (int fd = 0; fd <= 2; fd++)
      if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
         open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}
