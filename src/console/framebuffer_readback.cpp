// Reading the framebuffer back, as the check does; see framebuffer.h.
#include "console/framebuffer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fb.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

std::string read_back_framebuffer(int width, int height, ShownImage *image)
{
   const int fd = open(framebuffer_device(), O_RDONLY | O_CLOEXEC);
   if (fd < 0)
      return std::string("cannot open ") + framebuffer_device() + ": " + strerror(errno);
   struct Closing {
      int fd;
      ~Closing() { close(fd); }
   } closing{fd};
   struct fb_var_screeninfo var;
   struct fb_fix_screeninfo fix;
   if (ioctl(fd, FBIOGET_VSCREENINFO, &var) != 0 || ioctl(fd, FBIOGET_FSCREENINFO, &fix) != 0)
      return std::string("cannot read the framebuffer's format: ") + strerror(errno);
   const unsigned bytes = var.bits_per_pixel / 8;
   if (var.bits_per_pixel % 8 != 0 || bytes == 0 || bytes > 4 ||
       (fix.visual != FB_VISUAL_PSEUDOCOLOR && fix.visual != FB_VISUAL_TRUECOLOR))
      return "the framebuffer's pixel format is not one the program reads";
   const int w = std::min(width, int(var.xres)), h = std::min(height, int(var.yres));

   // The visible area starts at the framebuffer's offsets.
   auto values = std::make_shared<std::vector<uint32_t>>(size_t(w) * h);
   std::vector<unsigned char> row(size_t(w) * bytes);
   for (int y = 0; y < h; y++) {
      const off_t at = off_t(var.yoffset + y) * fix.line_length + off_t(var.xoffset) * bytes;
      if (pread(fd, row.data(), row.size(), at) != ssize_t(row.size()))
         return std::string("cannot read the framebuffer: ") + strerror(errno);
      for (int x = 0; x < w; x++) {
         uint32_t v = 0;
         for (unsigned i = 0; i < bytes; i++)
            v |= uint32_t(row[size_t(x) * bytes + i]) << (8 * i);
         (*values)[size_t(y) * w + x] = v;
      }
   }
   image->hold(width, height, 0, 0, w, h, values->data(), size_t(w), values);

   if (fix.visual == FB_VISUAL_TRUECOLOR) {
      const fb_bitfield *fields[3] = {&var.red, &var.green, &var.blue};
      uint32_t masks[3];
      int bits[3];
      for (int ch = 0; ch < 3; ch++) {
         masks[ch] = ((1u << fields[ch]->length) - 1) << fields[ch]->offset;
         bits[ch] = int(fields[ch]->length);
      }
      image->use_masks(masks, bits);
      image->screen = std::to_string(var.bits_per_pixel) + "-bit TrueColor framebuffer";
      return "";
   }
   // A palette: its colours as the framebuffer holds them, 16 bits a
   // channel, of which the red field's length are significant.
   uint16_t red[256], green[256], blue[256];
   struct fb_cmap cmap = {0, 256, red, green, blue, nullptr};
   if (ioctl(fd, FBIOGETCMAP, &cmap) != 0)
      return std::string("cannot read the framebuffer's palette: ") + strerror(errno);
   std::array<uint16_t, 3> colours[256];
   for (int i = 0; i < 256; i++)
      colours[i] = {red[i], green[i], blue[i]};
   const int significant = var.red.length > 0 && var.red.length <= 16 ? int(var.red.length) : 16;
   image->use_palette(colours, 256, significant);
   image->screen = std::to_string(var.bits_per_pixel) + "-bit PseudoColor framebuffer";
   return "";
}
