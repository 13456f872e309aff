// The self-pipe behind the keyboard wait. Signal handlers, the library's
// input thread and Xlib's error handlers may only set flags and write a
// byte, so this state has to be global; the flags are lock-free atomics,
// which all of them may touch.
#include "wakeup_posix.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

int pipe_fds[2] = {-1, -1};
std::atomic<int> signal_posted{0};
std::atomic<bool> keystroke_posted{false};
std::atomic<bool> stop_posted{false};
std::atomic<bool> continue_posted{false};

// The first failure: claimed by one poster, which fills in the line and
// then publishes the status, so a reader sees a whole line or none.
std::atomic<bool> failure_claimed{false};
std::atomic<int> failure_status{0};
char failure_line[512];

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need lock-free atomics");
static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers need lock-free atomics");

void wake()
{
   const int saved_errno = errno;
   const char byte = 0;
   // A full pipe already wakes the wait, so a failed write loses nothing.
   if (write(pipe_fds[1], &byte, 1) < 0) {
   }
   errno = saved_errno;
}

}  // namespace

bool open_wakeup()
{
   return pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) == 0;
}

int wakeup_fd()
{
   return pipe_fds[0];
}

void post_signal(int sig)
{
   int none = 0;
   signal_posted.compare_exchange_strong(none, sig);
   wake();
}

void post_failure(const char *line, int status)
{
   if (!failure_claimed.exchange(true)) {
      size_t n = 0;
      for (; line[n] && n + 1 < sizeof failure_line; n++)
         failure_line[n] = line[n];
      failure_line[n] = '\0';
      failure_status = status;
   }
   // Another thread may be filling in the first failure: once this returns,
   // a failure is there to read.
   while (!failure_status)
      sched_yield();
   wake();
}

void post_keystroke()
{
   keystroke_posted = true;
   wake();
}

void post_stop()
{
   stop_posted = true;
   wake();
}

void post_continue()
{
   continue_posted = true;
   wake();
}

int posted_signal()
{
   return signal_posted;
}

const char *posted_failure(int *status)
{
   *status = failure_status;
   return *status ? failure_line : nullptr;
}

bool end_posted()
{
   return signal_posted || failure_status;
}

WakeEvents take_wake_events()
{
   char buffer[64];
   while (read(pipe_fds[0], buffer, sizeof buffer) > 0) {
   }
   return {keystroke_posted.exchange(false), stop_posted.exchange(false),
           continue_posted.exchange(false)};
}
