// The default stack of every thread made from now on; see library_hooks.h.
// The library makes its threads with default attributes, so glibc's
// process-wide default is the one way to give them a stack of a fixed size.
#include "library_hooks/library_hooks.h"

#include <pthread.h>

namespace {

const size_t thread_stack = 512 * 1024;

}  // namespace

void give_threads_a_fixed_stack()
{
   pthread_attr_t attributes;
   if (pthread_attr_init(&attributes) != 0)
      return;
   pthread_attr_setstacksize(&attributes, thread_stack);
   pthread_setattr_default_np(&attributes);
   pthread_attr_destroy(&attributes);
}
