// The framebuffer named; see the header.
#include "console/framebuffer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Finds the framebuffer device and explains in words why it can't be used. Both explanations open
// the device read-only for a moment and change nothing on it; an empty string means there is
// nothing to report. An empty FRAMEBUFFER counts as unset.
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

std::string framebuffer_mode_refused()
{
   const int fd = open(framebuffer_device(), O_RDONLY | O_CLOEXEC);
   // A device that can't be opened is missing_framebuffer's to explain, so this stays silent.
   if (fd < 0)
      return "";
   fb_var_screeninfo mode = {};
   fb_fix_screeninfo fixed = {};
   // A mode of 1024x768 at 8 bits passes the test below; 1024x768 at 24 bits, or 640x400 at 8,
   // gets the message.
   const bool read = ioctl(fd, FBIOGET_VSCREENINFO, &mode) == 0 &&
                     ioctl(fd, FBIOGET_FSCREENINFO, &fixed) == 0;
   close(fd);
   // The library shows the frame at the top left of a larger 8-bit mode.
   if (!read || (mode.bits_per_pixel == 8 && mode.xres >= 640 && mode.yres >= 480))
      return "";
   // The driver's name may fill its field with no terminating null; the extra zero byte ends it.
   char id[sizeof fixed.id + 1] = {};
   memcpy(id, fixed.id, sizeof fixed.id);
   char line[512];
   snprintf(line, sizeof line,
            "the framebuffer %s%s%s%s is %ux%u at %u bits, and its driver cannot switch it to "
            "640x480 at 8 bits; boot with such a mode (vga=0x301 where the driver is vesafb) "
            "or set one with fbset -xres 640 -yres 480 -depth 8",
            framebuffer_device(), id[0] ? " (" : "", id, id[0] ? ")" : "", mode.xres, mode.yres,
            mode.bits_per_pixel);
   return line;
}
