// Xlib error handlers of the program's own. They may run in the main thread
// or in the library's input thread, in either case inside Xlib and perhaps
// with the library's lock held, so they only post and end.
#include "display_x11.h"

#include "ending_posix.h"
#include "signals_posix.h"
#include "wakeup_posix.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>

#include <cstdio>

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

bool display_reachable()
{
   Display *display = XOpenDisplay(nullptr);
   if (!display)
      return false;
   XCloseDisplay(display);
   return true;
}
