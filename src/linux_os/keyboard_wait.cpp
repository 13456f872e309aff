// The keyboard wait. It sleeps in poll() on standard input and on the
// wakeup pipe, through which signals and the window's keyboard arrive, so it
// spends no time while nothing happens.
#include "linux_os/keyboard_wait.h"

#include "linux_os/read_byte.h"
#include "linux_os/signals.h"
#include "linux_os/terminal.h"
#include "linux_os/terminal_keystroke.h"
#include "linux_os/wakeup.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace {

enum class Input { none, terminal, stream };

// At most this much input is discarded before the wait, for at most this
// long, so that an input that never ends (</dev/zero, a stuck key) cannot
// hold the wait off; what comes after is a new keystroke.
const size_t discard_limit = 1 << 20;
const auto discard_time_limit = std::chrono::seconds(2);

// Typed-ahead input at a terminal has all arrived once none has come for
// this long: Linux pushes in what the terminal held back after a flush, and
// a pasted text may still be arriving.
const int typeahead_quiet_ms = 50;

// What discarding found of the input: it is still there to read, it has
// ended (a read gave 0 bytes), or it cannot be read at all (a descriptor
// opened for writing, or one nohup made unreadable).
enum class Discarded { readable, ended, unreadable };

// Reads and drops input until none comes within quiet_ms (0: until none is
// waiting), an end is posted, or a discard limit is reached.
Discarded discard_input(int fd, int quiet_ms)
{
   const auto deadline = std::chrono::steady_clock::now() + discard_time_limit;
   size_t dropped = 0;
   while (dropped < discard_limit && !end_posted() &&
          std::chrono::steady_clock::now() < deadline) {
      struct pollfd waiting = {fd, POLLIN, 0};
      const int ready = poll(&waiting, 1, quiet_ms);
      if (ready < 0 && errno == EINTR)
         continue;
      if (ready <= 0)
         return ready == 0 ? Discarded::readable : Discarded::unreadable;
      char buffer[4096];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR)
         continue;
      if (n == 0)
         return Discarded::ended;
      if (n < 0)
         return Discarded::unreadable;
      dropped += static_cast<size_t>(n);
   }
   return Discarded::readable;
}

bool discard_typeahead(int fd)
{
   return discard_input(fd, typeahead_quiet_ms) == Discarded::readable;
}

// A terminal in key mode, or no input when it is not ours to read now.
Input take_terminal(int fd)
{
   return enter_key_mode(fd, discard_typeahead) ? Input::terminal : Input::none;
}

// Whether a stream's next byte, or its end, has come; false when it cannot
// be read, and so is no keyboard.
bool stream_keystroke(int fd)
{
   unsigned char byte;
   return read_byte(fd, &byte) >= 0;
}

}  // namespace

void wait_for_keystroke_from(int input_fd, void (*start_window_keyboard)())
{
   const bool on_terminal = input_fd >= 0 && isatty(input_fd);
   Input input = Input::none;
   if (!on_terminal && input_fd >= 0) {
      switch (discard_input(input_fd, 0)) {
      case Discarded::ended:
         return;
      case Discarded::unreadable:
         break;  // no keyboard there: the window's key, or a signal
      case Discarded::readable:
         input = Input::stream;
         break;
      }
   }

   // The window's keyboard first, the terminal's key mode last: once the
   // terminal is in key mode, every source of a keystroke is ready.
   bool ended = false;
   if (!end_posted()) {
      take_wake_events();
      start_window_keyboard();
   }
   if (on_terminal) {
      catch_job_control(true);
      input = take_terminal(input_fd);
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
         // A terminal that gives no byte has hung up or been taken away; on
         // another session's terminal Ctrl-C comes as a byte, and ends the
         // run as it would at the run's own.
         const int key = read_keystroke(input_fd);
         if (key >= 0 && key == interrupt_character())
            request_end(SIGINT);
         else if (key >= 0)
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
}
