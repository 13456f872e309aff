// Replacing a file through a temporary file in the same directory and a
// rename, which the file system performs as one step.
#include "atomic_file_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// A hidden name beside path, unique to this process and attempt.
std::string temporary_name(const std::string &path, int attempt)
{
   const size_t slash = path.rfind('/');
   const size_t base = slash == std::string::npos ? 0 : slash + 1;
   return path.substr(0, base) + "." + path.substr(base) + "." +
          std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
}

// Writes all of data, going on after short writes and interruptions unless
// cancelled. Returns 0 or an errno.
int write_all(int fd, const unsigned char *data, size_t size, bool (*cancelled)())
{
   while (size > 0) {
      if (cancelled())
         return ECANCELED;
      const ssize_t n = write(fd, data, size);
      if (n < 0) {
         if (errno == EINTR)
            continue;
         return errno;
      }
      data += n;
      size -= static_cast<size_t>(n);
   }
   return 0;
}

}  // namespace

int replace_file(const char *path, const void *data, size_t size, bool (*cancelled)())
{
   // O_EXCL with mode 0666 gives a file of our own with the permissions a
   // plain create would give (0666 less the umask).
   std::string temp;
   int fd = -1;
   for (int attempt = 0; fd < 0 && attempt < 100; attempt++) {
      temp = temporary_name(path, attempt);
      fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST)
         return errno;
   }
   if (fd < 0)
      return EEXIST;

   int error = write_all(fd, static_cast<const unsigned char *>(data), size, cancelled);
   if (error == 0 && fsync(fd) != 0)
      error = errno;
   if (close(fd) != 0 && error == 0)
      error = errno;
   if (error == 0 && cancelled())
      error = ECANCELED;
   if (error == 0 && rename(temp.c_str(), path) != 0)
      error = errno;

   if (error != 0)
      unlink(temp.c_str());
   return error;
}
