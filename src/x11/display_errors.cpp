// Xlib error handlers of the program's own. They may run in the main thread
// or in the library's input thread, in either case inside Xlib and perhaps
// with the library's lock held, so they only post and end.
#include "x11/display_errors.h"

#include "linux_os/ending.h"
#include "linux_os/signals.h"
#include "linux_os/wakeup.h"
#include "run/program.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>

#include <cstdio>

namespace {

// The line that tells of the display's loss, made in line.
void lost_display_line(char (&line)[512], Display *display, const char *what)
{
   snprintf(line, sizeof line, "%s: lost the display \"%s\": %s\n", program_name,
            DisplayString(display), what);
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
   char line[512];
   lost_display_line(line, display, connection_error(display));
   post_failure(line, lost_display_status);
   end_as_posted();
}

int on_protocol_error(Display *display, XErrorEvent *event)
{
   char text[256];
   XGetErrorText(display, event->error_code, text, sizeof text);
   char line[512];
   lost_display_line(line, display, text);
   request_end(line, lost_display_status);
   return 0;
}

}  // namespace

void own_display_errors()
{
   XSetIOErrorHandler(on_lost_connection);
   XSetErrorHandler(on_protocol_error);
}
