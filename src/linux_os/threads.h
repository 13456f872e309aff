// Threads of the program's own, each with a stack of a size chosen for it.
#ifndef TEST_SKIN_LINUX_OS_THREADS_H
#define TEST_SKIN_LINUX_OS_THREADS_H

#include <cstddef>
#include <pthread.h>

// Starts run(argument) in a new thread whose stack is stack_size bytes, so
// that it neither depends on the stack limit nor takes more than it needs.
// Returns 0, or the error of pthread_create.
int start_thread(pthread_t *thread, void *(*run)(void *), void *argument, size_t stack_size);

#endif
