// Why the graphics library could not start. Its start leaves little to go
// on (errno is often left over from a call that did not matter), so each
// likely cause is tried again here, and the display is blamed only when it
// is the display that fails.
#include "start_failure.h"

#include "display_x11.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

namespace {

const char *const program = "test_skin";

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

void report_start_failure(const char *invoked, int init_errno)
{
   printf("Fatal error: unable to activate the Allegro system\n");
   if (allegro_error[0])
      printf("%s\n", allegro_error);
   fflush(stdout);

   const char *display = getenv("DISPLAY");
   if (!display || !display[0]) {
      fprintf(stderr, "%s: DISPLAY is not set and no console can be used; "
                      "to run without a display, use a virtual X server: xvfb-run -a %s\n",
              program, invoked);
      return;
   }
   int error = 0;
   switch (try_display(&error)) {
   case DisplayTrouble::unreachable:
      fprintf(stderr, "%s: the display \"%s\" could not be opened; "
                      "to run without a display, use a virtual X server: xvfb-run -a %s\n",
              program, display, invoked);
      return;
   case DisplayTrouble::refused:
      fprintf(stderr, "%s: the display \"%s\" refused the connection, for the reason "
                      "its X server gave above\n",
              program, display);
      return;
   case DisplayTrouble::resources:
      fprintf(stderr, "%s: the graphics library could not start: %s\n", program, strerror(error));
      return;
   case DisplayTrouble::none:
      break;
   }
   if (!can_start_thread(&error))
      fprintf(stderr, "%s: the graphics library could not start a thread: %s\n", program,
              strerror(error));
   else if (init_errno == ENOMEM)
      fprintf(stderr, "%s: the graphics library could not start: %s\n", program,
              strerror(init_errno));
   else
      fprintf(stderr, "%s: the display \"%s\" can be opened, yet the graphics library "
                      "could not start: check its configuration (FILES in test_skin(1))\n",
              program, display);
}
