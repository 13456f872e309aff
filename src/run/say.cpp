// A line formatted and said; see the header.
#include "run/say.h"

#include <cstdarg>

int say(int (*say_line)(FILE *stream, const char *line), FILE *stream, const char *format, ...)
{
   char line[2048];
   va_list arguments;
   va_start(arguments, format);
   vsnprintf(line, sizeof line, format, arguments);
   va_end(arguments);
   return say_line(stream, line);
}
