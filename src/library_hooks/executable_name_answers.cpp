// The library's search for the program's own name, answered by the program
// where /proc cannot tell it (not mounted in a build chroot or a container,
// or another PID namespace's): the library's last resort there is to run
// "ps -p PID", and ps, which reads /proc itself, prints lines of its own on
// standard error ("Error, do this: mount -t proc proc /proc", "fatal library
// error, lookup self"), while the run would print none. That one call is
// answered as ps would have answered it, with the program's name; every
// other popen() and pclose() is passed on as it is, where the dynamic linker
// finds these before the C library's (see library_hooks.h).
#include "library_hooks/library_hooks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

template <typename F>
F next(const char *name)
{
   return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The answer given, so that its close is told apart from a pipe's: global,
// as the library asks from its start and closes the answer in another call.
FILE *answered = nullptr;

// Whether command is the library's probe, for this process: it makes it
// only where /proc has not told it the program's name, and ps would read
// the same /proc.
bool is_the_probe(const char *command, const char *type)
{
   char probe[64];
   snprintf(probe, sizeof probe, "ps -p %d", int(getpid()));
   return command && type && strcmp(command, probe) == 0 && strcmp(type, "r") == 0;
}

// What ps prints for this process: a header, then a line whose last column
// is the command's name.
FILE *as_ps_answers()
{
   FILE *out = tmpfile();
   if (!out)
      return nullptr;
   fprintf(out, "  PID TTY          TIME CMD\n%5d ?        00:00:00 %s\n", int(getpid()),
           program_invocation_short_name);
   rewind(out);
   return out;
}

}  // namespace

extern "C" FILE *popen(const char *command, const char *type)
{
   static const auto real = next<FILE *(*)(const char *, const char *)>("popen");
   if (!is_the_probe(command, type))
      return real(command, type);
   answered = as_ps_answers();
   return answered;
}

extern "C" int pclose(FILE *stream)
{
   static const auto real = next<int (*)(FILE *)>("pclose");
   if (!stream || stream != answered)
      return real(stream);
   answered = nullptr;
   return fclose(stream) == 0 ? 0 : -1;
}
