// A library preloaded into the program to make system calls fail as a
// sandbox, a failing disk or an exhausted process would:
// - TEST_SKIN_FAIL_SOCKET set: every Unix socket fails with EMFILE, as when
//   the last descriptor went to the program's own pipes;
// - TEST_SKIN_FAIL_SIGWAIT=every: every wait for signals fails with EPERM,
//   as under a sandbox that refuses the call; =waiting: only those that
//   wait for a signal, not a look at none;
// - TEST_SKIN_FAIL_STAT=N: stat() of a path ending in test_skin.bmp fails
//   with errno N (5, EIO, say).
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

template <typename F>
F real(const char *name)
{
   return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool sigwait_fails(const sigset_t *set)
{
   const char *mode = getenv("TEST_SKIN_FAIL_SIGWAIT");
   if (!mode)
      return false;
   if (strcmp(mode, "every") == 0)
      return true;
   return strcmp(mode, "waiting") == 0 && !sigisemptyset(set);
}

bool stat_fails(const char *path)
{
   const char *error = getenv("TEST_SKIN_FAIL_STAT");
   const char *name = "test_skin.bmp";
   const size_t n = strlen(path), k = strlen(name);
   if (!error || n < k || strcmp(path + n - k, name) != 0)
      return false;
   errno = atoi(error);
   return true;
}

}  // namespace

extern "C" {

int socket(int domain, int type, int protocol)
{
   if (domain == AF_UNIX && getenv("TEST_SKIN_FAIL_SOCKET")) {
      errno = EMFILE;
      return -1;
   }
   return real<int (*)(int, int, int)>("socket")(domain, type, protocol);
}

int sigtimedwait(const sigset_t *set, siginfo_t *info, const struct timespec *timeout)
{
   if (sigwait_fails(set)) {
      errno = EPERM;
      return -1;
   }
   using Wait = int (*)(const sigset_t *, siginfo_t *, const struct timespec *);
   return real<Wait>("sigtimedwait")(set, info, timeout);
}

int sigwaitinfo(const sigset_t *set, siginfo_t *info)
{
   if (sigwait_fails(set)) {
      errno = EPERM;
      return -1;
   }
   return real<int (*)(const sigset_t *, siginfo_t *)>("sigwaitinfo")(set, info);
}

int stat(const char *path, struct stat *st)
{
   if (stat_fails(path))
      return -1;
   return real<int (*)(const char *, struct stat *)>("stat")(path, st);
}

}  // extern "C"
