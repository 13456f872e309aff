// The self-pipe behind the keyboard wait. Signal handlers, the library's
// input thread and Xlib's error handlers may only set flags and write a
// byte, so this state has to be global; the flags are lock-free atomics,
// which all of them may touch.
#include "linux_os/wakeup.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipe_fds[2] = {-1, -1};
std::atomic<int> signal_posted{0};
std::atomic<bool> keystroke_posted{false};
std::atomic<bool> stop_posted{false};
std::atomic<bool> continue_posted{false};

// Failures, each written into a slot of its own and then published, so
// that a reader sees a whole line or none and no poster waits for another.
// A post takes a slot only while none is published yet, so the slots
// needed are at most the threads that post at once: the main thread and
// the library's input thread (in Xlib's handlers), and the signal thread
// (for a bounded step that did not end, or signals that can no longer be
// waited for).
const int failure_slots = 8;
struct Failure {
   char line[512];
   int status;
};
Failure failures[failure_slots];
std::atomic<int> next_failure_slot{0};
std::atomic<int> published_failure{-1};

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
   // Status 0 would read as success: such a post is refused.
   if (status == 0)
      return;
   if (published_failure < 0) {
      const int slot = next_failure_slot++;
      if (slot < failure_slots) {
         Failure &f = failures[slot];
         size_t n = 0;
         for (; line[n] && n + 1 < sizeof f.line; n++)
            f.line[n] = line[n];
         f.line[n] = '\0';
         f.status = status;
         int none = -1;
         published_failure.compare_exchange_strong(none, slot);
      }
   }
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
   const int slot = published_failure;
   *status = 0;
   if (slot < 0)
      return nullptr;
   *status = failures[slot].status;
   return failures[slot].line;
}

bool end_posted()
{
   return signal_posted || published_failure >= 0;
}

WakeEvents take_wake_events()
{
   char buffer[64];
   while (read(pipe_fds[0], buffer, sizeof buffer) > 0) {
   }
   return {keystroke_posted.exchange(false), stop_posted.exchange(false),
           continue_posted.exchange(false)};
}
