// The framebuffer named; see the header.
#include "console/framebuffer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

const char *framebuffer_device()
{
   const char *named = getenv("FRAMEBUFFER");
   return named && named[0] ? named : "/dev/fb0";
}

std::string missing_framebuffer()
{
   const int fd = open(framebuffer_device(), O_RDONLY | O_CLOEXEC);
   if (fd >= 0) {
      close(fd);
      return "";
   }
   return std::string("no framebuffer: ") + framebuffer_device() + ": " + strerror(errno);
}
