// The keyboard wait. It sleeps in poll() on standard input and on the
// wakeup pipe, through which signals and the window's keyboard arrive, so it
// spends no time while nothing happens.
#include "keyboard.h"

#include "keystroke.h"
#include "signals_posix.h"
#include "terminal_posix.h"
#include "wakeup_posix.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

enum class Input { none, terminal, stream };

// Reads and drops the bytes already waiting on a stream, without blocking.
// Returns false when the stream has ended.
bool discard_waiting_bytes(int fd)
{
   for (;;) {
      struct pollfd waiting = {fd, POLLIN, 0};
      if (poll(&waiting, 1, 0) <= 0)
         return true;
      char buffer[4096];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR))
         return false;
   }
}

// A terminal in key mode, or no input when it is not ours to read now.
Input take_terminal(int fd)
{
   return enter_key_mode(fd) ? Input::terminal : Input::none;
}

// Whether a stream's next byte, or its end, has come.
bool stream_keystroke(int fd)
{
   char byte;
   ssize_t n;
   do
      n = read(fd, &byte, 1);
   while (n < 0 && errno == EINTR);
   return n >= 0;
}

}  // namespace

WaitEnd wait_for_keystroke(int input_fd, void (*start_window_keyboard)())
{
   const bool on_terminal = input_fd >= 0 && isatty(input_fd);
   Input input = Input::none;
   if (on_terminal) {
      input = take_terminal(input_fd);
      catch_job_control(true);
   } else if (input_fd >= 0) {
      if (!discard_waiting_bytes(input_fd))
         return end_posted() ? WaitEnd::posted_end : WaitEnd::keystroke;
      input = Input::stream;
   }

   bool ended = false;
   if (!end_posted()) {
      take_wake_events();
      start_window_keyboard();
   }
   while (!ended && !end_posted()) {
      struct pollfd fds[2] = {{wakeup_fd(), POLLIN, 0}, {input_fd, POLLIN, 0}};
      const nfds_t count = input == Input::none ? 1 : 2;
      if (poll(fds, count, -1) < 0) {
         // Only the wakeup pipe is left to wait on when input fails.
         if (errno != EINTR)
            input = Input::none;
         continue;
      }

      const WakeEvents events = take_wake_events();
      if (events.keystroke)
         ended = true;
      if (events.stop) {
         // Hand the terminal back in its normal state while stopped.
         leave_key_mode();
         stop_self();
      }
      if (on_terminal && (events.stop || events.resumed))
         input = take_terminal(input_fd);

      if (ended || input == Input::none || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
         continue;
      if (input == Input::terminal) {
         // A terminal that gives no byte has hung up or been taken away.
         if (read_keystroke(input_fd))
            ended = true;
         else
            input = Input::none;
      } else if (stream_keystroke(input_fd)) {
         ended = true;
      } else {
         input = Input::none;
      }
   }

   if (on_terminal)
      catch_job_control(false);
   leave_key_mode();
   return end_posted() ? WaitEnd::posted_end : WaitEnd::keystroke;
}
