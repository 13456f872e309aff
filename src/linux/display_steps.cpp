// The steps that wait for the display; see the header.
#include "linux/display_steps.h"

#include "library_hooks/library_hooks.h"
#include "linux_os/signals.h"
#include "run/program.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The line a silent step ends with, made as the step starts, as the signal
// thread reads it when the bound is passed: the platform's, between steps.
char silent_line[512];

}  // namespace

void start_display_step()
{
   Display *display = x_driver_display();
   const char *name = display ? DisplayString(display) : getenv("DISPLAY");
   if (name && *name)
      snprintf(silent_line, sizeof silent_line, "%s: lost the display \"%s\": it did not answer within %d s\n",
               program_name, name, display_silence_seconds);
   else
      snprintf(silent_line, sizeof silent_line, "%s: the display did not answer within %d s\n",
               program_name, display_silence_seconds);
   start_bounded_step(display_silence_seconds, silent_line, lost_display_status);
}

void finish_display_step()
{
   finish_bounded_step();
}
