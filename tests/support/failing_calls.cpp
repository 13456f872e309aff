// A library preloaded into the program to make system calls fail as a
// sandbox, a failing disk or an exhausted process would:
// - TEST_SKIN_FAIL_SOCKET set: every Unix socket fails with EMFILE, as when
//   the last descriptor went to the program's own pipes;
// - TEST_SKIN_FAIL_SIGWAIT=every: every wait for signals fails with EPERM,
//   as under a sandbox that refuses the call; =waiting: only those that
//   wait for a signal, not a look at none;
// - TEST_SKIN_FAIL_STAT=N: stat() of a path ending in test_skin.bmp fails
//   with errno N (5, EIO, say);
// - TEST_SKIN_CORRUPT_SAVED=OFFSET: once a file has been renamed to a path
//   ending in test_skin.bmp, its byte at OFFSET is inverted on the disk, as
//   by a file system that corrupts it;
// - TEST_SKIN_FAIL_GETIMAGE=root|every: the X server refuses to read back
//   the root window, or any window, as a rootless server or one that
//   refuses GetImage would;
// - TEST_SKIN_COUNT_READS=FILE: each read of the screen (GetImage) adds a
//   line to FILE, so that a test can tell how often the screen was read;
// - TEST_SKIN_HOLD_CHECK=DIR: the check of the screen waits, as it is about
//   to read the screen back, until DIR/go exists, having made DIR/checking,
//   so that a test can change the screen first;
// - TEST_SKIN_FAIL_DIRECTORY_FSYNC=N: fsync() of a directory fails with
//   errno N, as on a disk that fails to write it;
// - TEST_SKIN_FAIL_PIPE set: pipe() (not pipe2()) fails with EMFILE, as
//   when no descriptor is left;
// - TEST_SKIN_SLOW_SETSID_MS=N: setsid() waits N milliseconds first, so
//   that a process about to leave its session stays in it a while;
// - TEST_SKIN_FAIL_REMOVE set: remove() of a path ending in
//   test_skin-diff.bmp fails with EPERM, as in a directory where files can
//   be made but not removed;
// - TEST_SKIN_HOLD_KEYBOARD=DIR: the library's keyboard set-up
//   (install_keyboard) waits, having made DIR/keyboard, until DIR/go exists,
//   so that a test can stop the display first.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <ctime>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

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

bool is_saved_file(const char *path)
{
   const char *name = "test_skin.bmp";
   const size_t n = strlen(path), k = strlen(name);
   return n >= k && strcmp(path + n - k, name) == 0;
}

bool stat_fails(const char *path)
{
   const char *error = getenv("TEST_SKIN_FAIL_STAT");
   if (!error || !is_saved_file(path))
      return false;
   errno = atoi(error);
   return true;
}

// The drawable of each GetImage asked for, by its request's sequence number.
xcb_drawable_t image_drawable[65536];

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

int rename(const char *from, const char *to)
{
   const int result = real<int (*)(const char *, const char *)>("rename")(from, to);
   const char *offset = getenv("TEST_SKIN_CORRUPT_SAVED");
   if (result == 0 && offset && is_saved_file(to)) {
      const int fd = open(to, O_RDWR | O_CLOEXEC);
      unsigned char byte;
      if (fd >= 0 && pread(fd, &byte, 1, atol(offset)) == 1) {
         byte = static_cast<unsigned char>(~byte);
         if (pwrite(fd, &byte, 1, atol(offset)) != 1)
            abort();
      }
      close(fd);
   }
   return result;
}

xcb_get_image_cookie_t xcb_get_image(xcb_connection_t *c, uint8_t format, xcb_drawable_t drawable,
                                     int16_t x, int16_t y, uint16_t width, uint16_t height,
                                     uint32_t plane_mask)
{
   if (const char *count = getenv("TEST_SKIN_COUNT_READS")) {
      const int fd = open(count, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd >= 0 && write(fd, "read\n", 5) == 5)
         close(fd);
   }
   if (const char *dir = getenv("TEST_SKIN_HOLD_CHECK")) {
      const std::string checking = std::string(dir) + "/checking", go = std::string(dir) + "/go";
      close(open(checking.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      while (access(go.c_str(), F_OK) != 0)
         usleep(1000);
   }
   using GetImage = xcb_get_image_cookie_t (*)(xcb_connection_t *, uint8_t, xcb_drawable_t, int16_t,
                                               int16_t, uint16_t, uint16_t, uint32_t);
   const xcb_get_image_cookie_t cookie =
       real<GetImage>("xcb_get_image")(c, format, drawable, x, y, width, height, plane_mask);
   image_drawable[cookie.sequence & 0xffff] = drawable;
   return cookie;
}

xcb_get_image_reply_t *xcb_get_image_reply(xcb_connection_t *c, xcb_get_image_cookie_t cookie,
                                           xcb_generic_error_t **e)
{
   using Reply = xcb_get_image_reply_t *(*)(xcb_connection_t *, xcb_get_image_cookie_t,
                                            xcb_generic_error_t **);
   xcb_get_image_reply_t *reply = real<Reply>("xcb_get_image_reply")(c, cookie, e);
   const char *refused = getenv("TEST_SKIN_FAIL_GETIMAGE");
   const xcb_drawable_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
   if (reply && refused &&
       (strcmp(refused, "every") == 0 || image_drawable[cookie.sequence & 0xffff] == root)) {
      free(reply);
      return nullptr;
   }
   return reply;
}

int install_keyboard()
{
   if (const char *dir = getenv("TEST_SKIN_HOLD_KEYBOARD")) {
      const std::string keyboard = std::string(dir) + "/keyboard", go = std::string(dir) + "/go";
      close(open(keyboard.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      while (access(go.c_str(), F_OK) != 0)
         usleep(1000);
   }
   return real<int (*)()>("install_keyboard")();
}

int fsync(int fd)
{
   struct stat st;
   const char *error = getenv("TEST_SKIN_FAIL_DIRECTORY_FSYNC");
   if (error && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      errno = atoi(error);
      return -1;
   }
   return real<int (*)(int)>("fsync")(fd);
}

pid_t setsid()
{
   if (const char *ms = getenv("TEST_SKIN_SLOW_SETSID_MS")) {
      const long delay = atol(ms);
      struct timespec pause = {delay / 1000, delay % 1000 * 1000000};
      while (nanosleep(&pause, &pause) != 0) {
      }
   }
   return real<pid_t (*)()>("setsid")();
}

int remove(const char *path)
{
   const char *name = "test_skin-diff.bmp";
   const size_t n = strlen(path), k = strlen(name);
   if (getenv("TEST_SKIN_FAIL_REMOVE") && n >= k && strcmp(path + n - k, name) == 0) {
      errno = EPERM;
      return -1;
   }
   return real<int (*)(const char *)>("remove")(path);
}

int pipe(int fds[2])
{
   if (getenv("TEST_SKIN_FAIL_PIPE")) {
      errno = EMFILE;
      return -1;
   }
   return real<int (*)(int *)>("pipe")(fds);
}

int stat(const char *path, struct stat *st)
{
   if (stat_fails(path))
      return -1;
   return real<int (*)(const char *, struct stat *)>("stat")(path, st);
}

}  // extern "C"
