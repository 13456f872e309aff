// The physical minimum of a scripted run of test_skin: the floor (the
// library's start-up, 640x480 mode set and return to text mode) and the
// file's own cost, the same number of bytes written from memory to a new
// file beside test_skin.bmp, flushed to disk and renamed over it, its
// directory flushed after, as the program's save does.
#include <allegro.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

const size_t saved_size = 308278;

bool save(const std::vector<unsigned char> &data)
{
   const int fd = open(".test_skin.bmp.minimum.tmp", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
   if (fd < 0)
      return false;
   const bool written = write(fd, data.data(), data.size()) == ssize_t(data.size()) && fsync(fd) == 0;
   if (close(fd) != 0 || !written || rename(".test_skin.bmp.minimum.tmp", "test_skin.bmp") != 0) {
      unlink(".test_skin.bmp.minimum.tmp");
      return false;
   }
   const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
   const bool flushed = dir >= 0 && fsync(dir) == 0;
   close(dir);
   return flushed;
}

}  // namespace

int main()
{
   const std::vector<unsigned char> data(saved_size, 0x5a);
   if (allegro_init() != 0)
      return 1;
   if (set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0) != 0)
      return 2;
   const bool saved = save(data);
   set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
   return saved ? 0 : 3;
}
