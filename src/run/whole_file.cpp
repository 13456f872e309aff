// Reading a whole file through the C library's streams, which every
// platform has.
#include "run/whole_file.h"

#include <cerrno>
#include <cstdio>

bool read_whole_file(const char *path, std::vector<unsigned char> *bytes)
{
   FILE *file = fopen(path, "rb");
   if (!file)
      return false;
   // Read straight into the vector, grown as the file turns out to hold
   // more: sized first from where the end is.
   size_t size = 0;
   if (fseek(file, 0, SEEK_END) == 0) {
      const long end = ftell(file);
      size = end > 0 ? size_t(end) : 0;
      rewind(file);
   }
   bytes->resize(size + 1);
   size_t got = 0, n;
   while ((n = fread(bytes->data() + got, 1, bytes->size() - got, file)) > 0) {
      got += n;
      if (got == bytes->size())
         bytes->resize(2 * got);
   }
   bytes->resize(got);
   const bool failed = ferror(file);
   const int error = errno;
   fclose(file);
   errno = error;
   return !failed;
}
