// Why the graphics library could not start. Its start leaves little to go
// on (errno is often left over from a call that did not matter), so each
// likely cause is tried again here, and the display is blamed only when it
// is the display that fails.
#include "x11/start_failure.h"

#include "run/program.h"
#include "run/quoting.h"

#include <X11/Xlib-xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// What a connection to the display that DISPLAY names meets, tried now:
// none, a display that cannot be reached, an X server that refuses the
// connection (its authorization, say), a server without the screen named
// (*screen set to its number), or too few resources to connect (with
// *error set to the errno: too many open files, no memory).
enum class DisplayTrouble { none, unreachable, refused, no_screen, resources };

DisplayTrouble try_display(int *error, int *screen)
{
   // The transport writes the X server's reason for a refusal straight to
   // standard error. The library's own attempt has printed it already, so
   // this attempt's goes into a pipe, where it only tells of the refusal.
   int reason[2];
   if (pipe2(reason, O_CLOEXEC | O_NONBLOCK) != 0) {
      *error = errno;
      return DisplayTrouble::resources;
   }
   const int saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
   if (saved_stderr < 0) {
      *error = errno;
      close(reason[0]);
      close(reason[1]);
      return DisplayTrouble::resources;
   }
   dup2(reason[1], STDERR_FILENO);
   errno = 0;
   xcb_connection_t *connection = xcb_connect(nullptr, screen);
   const int why = errno;
   const int state = xcb_connection_has_error(connection);
   xcb_disconnect(connection);
   dup2(saved_stderr, STDERR_FILENO);
   close(saved_stderr);
   close(reason[1]);
   char byte;
   const bool refused = read(reason[0], &byte, 1) == 1;
   close(reason[0]);

   if (state == 0)
      return DisplayTrouble::none;
   if (state == XCB_CONN_CLOSED_INVALID_SCREEN) {
      char *host = nullptr;
      int number = 0;
      if (xcb_parse_display(nullptr, &host, &number, screen))
         free(host);
      return DisplayTrouble::no_screen;
   }
   if (refused)
      return DisplayTrouble::refused;
   if (why == EMFILE || why == ENFILE || why == ENOMEM || why == ENOBUFS) {
      *error = why;
      return DisplayTrouble::resources;
   }
   return DisplayTrouble::unreachable;
}

void *do_nothing(void *)
{
   return nullptr;
}

// Whether a thread such as the library starts can be made now; when not,
// *error says why.
bool can_start_thread(int *error)
{
   pthread_t thread;
   *error = pthread_create(&thread, nullptr, do_nothing, nullptr);
   if (*error != 0)
      return false;
   pthread_join(thread, nullptr);
   return true;
}

}  // namespace

void explain_x_start_failure(char *const *argv, int init_errno)
{
   const std::string command = shell_command(argv);
   const char *display = getenv("DISPLAY");
   if (!display || !display[0]) {
      fprintf(stderr, "%s: DISPLAY is not set and no console can be used; "
                      "to run without a display, use a virtual X server (package xvfb): xvfb-run -a %s\n",
              program_name, command.c_str());
      return;
   }
   int error = 0, screen = 0;
   switch (try_display(&error, &screen)) {
   case DisplayTrouble::unreachable:
      fprintf(stderr, "%s: the display \"%s\" could not be opened; "
                      "to run without a display, use a virtual X server (package xvfb): xvfb-run -a %s\n",
              program_name, display, command.c_str());
      return;
   case DisplayTrouble::refused:
      fprintf(stderr, "%s: the display \"%s\" refused the connection, for the reason "
                      "its X server gave above\n",
              program_name, display);
      return;
   case DisplayTrouble::no_screen:
      fprintf(stderr, "%s: the display \"%s\" has no screen %d\n", program_name, display, screen);
      return;
   case DisplayTrouble::resources:
      fprintf(stderr, "%s: the graphics library could not start: %s\n", program_name, strerror(error));
      return;
   case DisplayTrouble::none:
      break;
   }
   if (!can_start_thread(&error))
      fprintf(stderr, "%s: the graphics library could not start a thread: %s\n", program_name,
              strerror(error));
   else if (init_errno == ENOMEM)
      fprintf(stderr, "%s: the graphics library could not start: %s\n", program_name,
              strerror(init_errno));
   else
      fprintf(stderr, "%s: the display \"%s\" can be opened, yet the graphics library "
                      "could not start: check its configuration (FILES in test_skin(1))\n",
              program_name, display);
}
