// A file made whole before it takes its name; see the header.
#include "windows/new_file.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// The pieces the file is written in, so that a cancel is seen soon.
const DWORD piece = 64 * 1024;

// The errno for a Windows error code (GetLastError's).
int errno_of(unsigned long windows_error)
{
   switch (windows_error) {
   case ERROR_ACCESS_DENIED:
   case ERROR_SHARING_VIOLATION:
   case ERROR_LOCK_VIOLATION:
      return EACCES;
   case ERROR_FILE_NOT_FOUND:
   case ERROR_PATH_NOT_FOUND:
   case ERROR_INVALID_DRIVE:
      return ENOENT;
   case ERROR_DISK_FULL:
   case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
   case ERROR_WRITE_PROTECT:
      return EROFS;
   case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
   case ERROR_NOT_ENOUGH_MEMORY:
   case ERROR_OUTOFMEMORY:
      return ENOMEM;
   case ERROR_FILE_EXISTS:
   case ERROR_ALREADY_EXISTS:
      return EEXIST;
   default:
      return EIO;
   }
}

}  // namespace

int replace_file(const char *path, const void *data, size_t size, bool (*cancelled)())
{
   // A directory in the file's place is refused as elsewhere, before
   // anything is written.
   const DWORD there = GetFileAttributesA(path);
   if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY))
      return EISDIR;
   if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_READONLY))
      return EACCES;

   // The new file, under a name of this process's own beside path.
   char unfinished[MAX_PATH];
   if (snprintf(unfinished, sizeof unfinished, "%s.%lu.tmp", path, GetCurrentProcessId()) >=
       int(sizeof unfinished))
      return ENAMETOOLONG;
   const HANDLE file = CreateFileA(unfinished, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
   if (file == INVALID_HANDLE_VALUE)
      return errno_of(GetLastError());

   // Written in pieces, then flushed to the disk.
   int error = 0;
   const char *bytes = static_cast<const char *>(data);
   for (size_t done = 0; done < size && !error;) {
      if (cancelled && cancelled()) {
         error = ECANCELED;
         break;
      }
      const DWORD want = size - done < piece ? DWORD(size - done) : piece;
      DWORD written = 0;
      if (!WriteFile(file, bytes + done, want, &written, nullptr))
         error = errno_of(GetLastError());
      else if (written == 0)
         error = ENOSPC;
      done += written;
   }
   if (!error && !FlushFileBuffers(file))
      error = errno_of(GetLastError());
   if (!CloseHandle(file) && !error)
      error = errno_of(GetLastError());

   // Only then it takes the name, over the earlier file.
   if (!error && cancelled && cancelled())
      error = ECANCELED;
   if (!error && !MoveFileExA(unfinished, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      error = errno_of(GetLastError());
   if (error)
      DeleteFileA(unfinished);
   return error;
}
