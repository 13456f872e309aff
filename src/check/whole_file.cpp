// Reading a whole file through the C library's streams, which every
// platform has.
#include "check/whole_file.h"

#include <cerrno>
#include <cstdio>

bool read_whole_file(const char *path, std::vector<unsigned char> *bytes)
{
   FILE *file = fopen(path, "rb");
   if (!file)
      return false;
   bytes->clear();
   unsigned char chunk[16 * 1024];
   size_t got;
   while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
      bytes->insert(bytes->end(), chunk, chunk + got);
   const bool failed = ferror(file);
   const int error = errno;
   fclose(file);
   errno = error;
   return !failed;
}
