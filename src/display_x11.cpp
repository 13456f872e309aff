// Xlib error handlers of the program's own. They may run in the main thread
// or in the library's input thread, in either case inside Xlib and perhaps
// with the library's lock held, so they only post and end.
#include "display_x11.h"

#include "ending_posix.h"
#include "signals_posix.h"
#include "wakeup_posix.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

void post_lost_display(Display *display, const char *what)
{
   char line[512];
   snprintf(line, sizeof line, "test_skin: lost the display \"%s\": %s\n",
            DisplayString(display), what);
   post_failure(line, lost_display_status);
}

// What broke the connection, as its transport tells it.
const char *connection_error(Display *display)
{
   switch (xcb_connection_has_error(XGetXCBConnection(display))) {
   case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory";
   case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
      return "a request too long for the X server";
   case XCB_CONN_CLOSED_FDPASSING_FAILED:
      return "passing a file descriptor to the X server failed";
   default:
      return "the X server closed the connection";
   }
}

// Xlib must never get back from this: it would exit().
int on_lost_connection(Display *display)
{
   post_lost_display(display, connection_error(display));
   end_now();
}

int on_protocol_error(Display *display, XErrorEvent *event)
{
   char text[256];
   XGetErrorText(display, event->error_code, text, sizeof text);
   post_lost_display(display, text);
   arm_deadline();
   return 0;
}

}  // namespace

void own_display_errors()
{
   XSetIOErrorHandler(on_lost_connection);
   XSetErrorHandler(on_protocol_error);
}

DisplayTrouble try_display(int *error)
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
   xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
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
   if (refused)
      return DisplayTrouble::refused;
   if (why == EMFILE || why == ENFILE || why == ENOMEM || why == ENOBUFS) {
      *error = why;
      return DisplayTrouble::resources;
   }
   return DisplayTrouble::unreachable;
}
