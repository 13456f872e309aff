// Replacing a file on DOS (see run/replace_file.h): the new file is
// written beside the old one under a temporary name, committed to the
// disk, and only then renamed over it. DOS has no rename that replaces a
// file in one step: the C runtime removes the old file and then renames the
// new one, so a power cut in that instant can leave the new file under its
// temporary name and no file under path. A failed write never takes the
// name, and the old file stays as it was. DOS keeps no permissions to
// carry over; a read-only file in the way fails the save.
#include "run/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// DJGPP's C library has no ECANCELED; a cancelled save is told as an
// interrupted one.
#ifdef ECANCELED
const int cancelled_error = cancelled_error;
#else
const int cancelled_error = EINTR;
#endif

// The temporary name beside path: its extension replaced by ".$$$", as DOS
// programs name their files under way ("TEST_SKI.$$$").
bool temporary_name(const char *path, char *out, size_t size)
{
   const char *base = strrchr(path, '\\');
   const char *slash = strrchr(path, '/');
   if (!base || (slash && slash > base))
      base = slash;
   base = base ? base + 1 : path;
   const char *dot = strrchr(base, '.');
   const size_t kept = dot ? size_t(dot - path) : strlen(path);
   if (kept + 5 > size)
      return false;
   memcpy(out, path, kept);
   strcpy(out + kept, ".$$$");
   return true;
}

// Writes all of data; 0 or an errno. A short write without an error is a
// full disk.
int write_all(int fd, const unsigned char *data, size_t size, bool (*cancelled)())
{
   while (size > 0) {
      if (cancelled())
         return cancelled_error;
      const ssize_t n = write(fd, data, size);
      if (n < 0 && errno == EINTR)
         continue;
      if (n <= 0)
         return n < 0 ? errno : ENOSPC;
      data += n;
      size -= size_t(n);
   }
   return 0;
}

}  // namespace

int replace_file(const char *path, const void *data, size_t size, bool (*cancelled)(),
                 int *unflushed)
{
   // The rename is DOS's to make; there is no directory to flush.
   if (unflushed)
      *unflushed = 0;
   char unfinished[FILENAME_MAX];
   if (!temporary_name(path, unfinished, sizeof unfinished))
      return ENAMETOOLONG;
   // A directory in path's place is never touched.
   struct stat old;
   if (stat(path, &old) == 0 && S_ISDIR(old.st_mode))
      return EISDIR;

   const int fd = open(unfinished, O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0666);
   if (fd < 0)
      return errno;
   int error = write_all(fd, static_cast<const unsigned char *>(data), size, cancelled);
   // Committed to the disk before it takes the name.
   if (error == 0 && fsync(fd) != 0)
      error = errno;
   if (close(fd) != 0 && error == 0)
      error = errno;
   if (error == 0 && cancelled())
      error = cancelled_error;
   if (error == 0 && rename(unfinished, path) != 0)
      error = errno;
   if (error != 0)
      remove(unfinished);
   return error;
}
