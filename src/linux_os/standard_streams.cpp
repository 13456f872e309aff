// Filling in closed standard streams; see the header.
#include "linux_os/standard_streams.h"

#include <cerrno>
#include <fcntl.h>

namespace {

// Which streams were closed: noted once at the start, then only read.
bool was_closed[3] = {false, false, false};

}  // namespace

void open_missing_standard_streams()
{
   for (int fd = 0; fd <= 2; fd++)
      if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
         was_closed[fd] = true;
         open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      }
}

bool standard_stream_was_closed(int fd)
{
   return fd >= 0 && fd <= 2 && was_closed[fd];
}
