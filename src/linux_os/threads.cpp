// Starting a thread with a stack of a chosen size.
#include "linux_os/threads.h"

int start_thread(pthread_t *thread, void *(*run)(void *), void *argument, size_t stack_size)
{
   pthread_attr_t attributes;
   int error = pthread_attr_init(&attributes);
   if (error != 0)
      return error;
   error = pthread_attr_setstacksize(&attributes, stack_size);
   if (error == 0)
      error = pthread_create(thread, &attributes, run, argument);
   pthread_attr_destroy(&attributes);
   return error;
}
