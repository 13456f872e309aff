// The display's answers, as its connection brings them (see
// linux_os/answers.h): the reads of the X library's connection, answered by
// the program, where the dynamic linker finds them before the C library's
// (see library_hooks.h for why). xcb, under Xlib, reads its connection with
// recv() and recvmsg(), which nothing else in the program calls; each read
// that brings bytes is noted, and every call is passed on as it is.
#include "library_hooks/library_hooks.h"
#include "linux_os/answers.h"

#include <dlfcn.h>
#include <sys/socket.h>

namespace {

template <typename F>
F next(const char *name)
{
   return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

ssize_t noted(ssize_t n)
{
   if (n > 0)
      note_answer();
   return n;
}

}  // namespace

extern "C" ssize_t recv(int fd, void *buffer, size_t size, int flags)
{
   static const auto real = next<ssize_t (*)(int, void *, size_t, int)>("recv");
   return noted(real(fd, buffer, size, flags));
}

extern "C" ssize_t recvmsg(int fd, struct msghdr *message, int flags)
{
   static const auto real = next<ssize_t (*)(int, struct msghdr *, int)>("recvmsg");
   return noted(real(fd, message, flags));
}
