// A file made whole before it takes its name; see the header. Also
// replace_file on DOS.
#include "dos/new_file.h"

#include "dos/dos_error.h"

#include <dos.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// DJGPP's C library has no ECANCELED; a cancelled save is told as an
// interrupted one.
const int cancelled_error = EINTR;

// How much is written between two looks at whether the save is cancelled:
// a floppy disk writes this in about half a second.
const size_t piece_size = 16 * 1024;

// The temporary name beside path: its extension replaced by ".$$$".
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

// Why path cannot be replaced as it stands, or 0: a directory is never
// touched, and a read-only file is DOS's refusal. *exists tells whether
// there is a file to replace.
int refusal_of(const char *path, bool *exists)
{
   struct stat old;
   *exists = stat(path, &old) == 0;
   if (!*exists)
      return 0;
   if (S_ISDIR(old.st_mode))
      return EISDIR;
   const int attributes = _chmod(path, 0);
   return attributes != -1 && (attributes & _A_RDONLY) ? EACCES : 0;
}

}  // namespace

int begin_new_file(NewFile *file, const char *path)
{
   *file = NewFile();
   if (strlen(path) >= sizeof file->path ||
       !temporary_name(path, file->unfinished, sizeof file->unfinished))
      return ENAMETOOLONG;
   strcpy(file->path, path);
   if (const int refused = refusal_of(path, &file->replaces))
      return refused;
   file->fd = _creat(file->unfinished, 0);
   if (file->fd < 0)
      return last_dos_error(errno);
   file->made = true;
   return 0;
}

int write_new_file(NewFile *file, const void *data, size_t size, bool (*cancelled)())
{
   const unsigned char *bytes = static_cast<const unsigned char *>(data);
   while (size > 0) {
      if (cancelled())
         return cancelled_error;
      const size_t piece = size < piece_size ? size : piece_size;
      const ssize_t n = _write(file->fd, bytes, piece);
      if (n < 0)
         return last_dos_error(errno);
      if (n == 0)
         return ENOSPC;
      bytes += n;
      size -= size_t(n);
   }
   return 0;
}

int finish_new_file(NewFile *file, bool (*cancelled)())
{
   int error = 0;
   if (_dos_commit(file->fd) != 0)
      error = last_dos_error(EIO);
   const int fd = file->fd;
   file->fd = -1;
   if (_close(fd) != 0 && error == 0)
      error = last_dos_error(errno);
   if (error == 0 && cancelled())
      error = cancelled_error;
   if (error == 0 && file->replaces && remove(file->path) != 0)
      error = last_dos_error(errno);
   if (error != 0) {
      abandon_new_file(file);
      return error;
   }
   // From here the new file is the only one: where the rename fails, it is
   // kept under its temporary name.
   file->made = false;
   return _rename(file->unfinished, file->path) == 0 ? 0 : last_dos_error(errno);
}

void abandon_new_file(NewFile *file)
{
   if (file->fd >= 0)
      _close(file->fd);
   file->fd = -1;
   if (file->made)
      remove(file->unfinished);
   file->made = false;
}

int replace_file(const char *path, const void *data, size_t size, bool (*cancelled)())
{
   NewFile file;
   int error = begin_new_file(&file, path);
   if (error == 0)
      error = write_new_file(&file, data, size, cancelled);
   if (error == 0)
      return finish_new_file(&file, cancelled);
   abandon_new_file(&file);
   return error;
}
