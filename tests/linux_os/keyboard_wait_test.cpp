// The keyboard wait over real file descriptors: pseudo-terminals, pipes and
// /dev/null, each in a child process of its own, without a display.
#include "linux_os/keyboard_wait.h"

#include "support/terminal_settings.h"

#include "linux_os/signals.h"
#include "linux_os/wakeup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// What the child saw of its wait.
struct Report {
   int signal;           // posted signal, 0 after a keystroke
   bool window_started;  // start_window_keyboard was called
   bool settings_same;   // terminal settings after equal those before
   int unread;           // bytes left unread on standard input after the wait
};

bool window_started = false;
void note_window_start() { window_started = true; }

// Bytes waiting on fd; a terminal in the foreground is read raw for it, then
// restored.
int unread_bytes(int fd)
{
   if (isatty(fd) && tcgetpgrp(fd) != getpgrp())
      return 0;
   termios saved, raw;
   const bool tty = tcgetattr(fd, &saved) == 0;
   if (tty) {
      raw = saved;
      raw.c_lflag &= ~ICANON;
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 0;
      tcsetattr(fd, TCSANOW, &raw);
   }
   int count = 0;
   char c;
   struct pollfd p = {fd, POLLIN, 0};
   while (poll(&p, 1, 0) > 0 && read(fd, &c, 1) == 1)
      count++;
   if (tty)
      tcsetattr(fd, TCSANOW, &saved);
   return count;
}

// The child's side: waits on standard input and reports to fd.
[[noreturn]] void wait_and_report(int report_fd)
{
   take_over_signals();
   termios before = {}, after = {};
   tcgetattr(0, &before);
   wait_for_keystroke_from(0, note_window_start);
   tcgetattr(0, &after);
   const Report report = {posted_signal(), window_started, same_settings(before, after),
                          unread_bytes(0)};
   if (write(report_fd, &report, sizeof report) != sizeof report)
      _exit(2);
   _exit(0);
}

// A child waiting for a keystroke, and the means to drive it.
struct Child {
   pid_t pid = -1;
   int input = -1;   // pty master or pipe write end
   int report = -1;  // read end of the child's report
   int events = -1;  // job-control shell: 'S' + terminal mode when the job stops
   int resume = -1;  // job-control shell: write to continue the job

   ~Child()
   {
      if (pid > 0) {
         kill(pid, SIGKILL);
         waitpid(pid, nullptr, 0);
      }
      for (int fd : {input, report, events, resume})
         if (fd >= 0)
            close(fd);
   }

   void type(const std::string &bytes) const
   {
      ASSERT_EQ(write(input, bytes.data(), bytes.size()), ssize_t(bytes.size()));
   }

   // The child's report, within a generous safety limit.
   bool take_report(Report *r) const
   {
      struct pollfd p = {report, POLLIN, 0};
      return poll(&p, 1, 30000) > 0 && read(report, r, sizeof *r) == sizeof *r;
   }

   // Whether the child is still waiting after a pause long enough for a
   // wrongly ended wait to report.
   bool still_waiting() const
   {
      struct pollfd p = {report, POLLIN, 0};
      return poll(&p, 1, 300) == 0;
   }

   // Waits until the terminal is in key mode (echo off), which the wait
   // sets up after discarding what was typed before.
   bool in_key_mode() const
   {
      const auto limit = Clock::now() + std::chrono::seconds(30);
      termios t;
      while (Clock::now() < limit) {
         if (tcgetattr(input, &t) == 0 && ::in_key_mode(t))
            return true;
         std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return false;
   }

   // Reads what the terminal shows until text has appeared: typed input has
   // then reached the terminal's input queue.
   bool shows(const std::string &text) const
   {
      std::string shown;
      const auto limit = Clock::now() + std::chrono::seconds(30);
      while (shown.find(text) == std::string::npos && Clock::now() < limit)
         shown += output();
      return shown.find(text) != std::string::npos;
   }

   // What the terminal has shown, without waiting.
   std::string output() const
   {
      std::string shown;
      char buffer[256];
      struct pollfd p = {input, POLLIN, 0};
      ssize_t n;
      while (poll(&p, 1, 50) > 0 && (n = read(input, buffer, sizeof buffer)) > 0)
         shown.append(buffer, n);
      return shown;
   }
};

int make_report_pipe(int fds[2])
{
   return pipe2(fds, O_CLOEXEC);
}

// A child on a new pseudo-terminal, its session leader and in its
// foreground. It starts waiting once go() is called, so input can be typed
// before the wait.
struct TerminalChild : Child {
   int go_fd = -1;

   TerminalChild()
   {
      int report_fds[2], go_fds[2];
      if (make_report_pipe(report_fds) != 0 || pipe(go_fds) != 0)
         return;
      pid = forkpty(&input, nullptr, nullptr, nullptr);
      if (pid == 0) {
         char c;
         if (read(go_fds[0], &c, 1) != 1)
            _exit(3);
         wait_and_report(report_fds[1]);
      }
      close(report_fds[1]);
      close(go_fds[0]);
      report = report_fds[0];
      go_fd = go_fds[1];
   }
   ~TerminalChild() { close(go_fd); }

   void go() const { ASSERT_EQ(write(go_fd, "g", 1), 1); }
};

// A child whose standard input is fd_for_child, waiting at once.
struct StreamChild : Child {
   explicit StreamChild(const std::function<int()> &make_input)
   {
      int report_fds[2];
      if (make_report_pipe(report_fds) != 0)
         return;
      pid = fork();
      if (pid == 0) {
         dup2(make_input(), 0);
         wait_and_report(report_fds[1]);
      }
      close(report_fds[1]);
      report = report_fds[0];
   }
};

// A small job-control shell on a new pseudo-terminal: it runs the wait as a
// job in a process group of its own, in the terminal's foreground or not.
// When the job stops, it writes 'S' and whether the terminal then had echo
// and canonical mode on; a byte written to resume continues the job in the
// foreground.
struct JobChild : Child {
   pid_t job = -1;

   explicit JobChild(bool foreground)
   {
      int report_fds[2], event_fds[2], resume_fds[2], ready_fds[2];
      if (make_report_pipe(report_fds) != 0 || pipe(event_fds) != 0 ||
          pipe(resume_fds) != 0 || pipe(ready_fds) != 0)
         return;
      pid = forkpty(&input, nullptr, nullptr, nullptr);
      if (pid == 0) {
         signal(SIGTTOU, SIG_IGN);
         const pid_t job = fork();
         if (job == 0) {
            char c;
            setpgid(0, 0);
            signal(SIGTTOU, SIG_DFL);
            if (read(ready_fds[0], &c, 1) != 1)
               _exit(3);
            wait_and_report(report_fds[1]);
         }
         setpgid(job, job);
         if (foreground)
            tcsetpgrp(0, job);
         if (write(event_fds[1], &job, sizeof job) != sizeof job || write(ready_fds[1], "r", 1) != 1)
            _exit(4);
         int status;
         while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
            termios t;
            tcgetattr(0, &t);
            const bool normal = (t.c_lflag & (ECHO | ICANON)) == (ECHO | ICANON);
            const char event[2] = {'S', normal ? 'n' : 'k'};
            char c;
            if (write(event_fds[1], event, 2) != 2 || read(resume_fds[0], &c, 1) != 1)
               _exit(4);
            tcsetpgrp(0, job);
            kill(-job, SIGCONT);
         }
         _exit(0);
      }
      close(report_fds[1]);
      close(event_fds[1]);
      close(resume_fds[0]);
      report = report_fds[0];
      events = event_fds[0];
      resume = resume_fds[1];
      if (read(events, &job, sizeof job) != sizeof job)
         job = -1;
   }

   // Whether the shell has reported an event, within wait_ms.
   bool has_event(int wait_ms) const
   {
      struct pollfd p = {events, POLLIN, 0};
      return poll(&p, 1, wait_ms) > 0;
   }
};

std::string lines_of(size_t size)
{
   std::string lines;
   for (int i = 0; lines.size() < size; i++)
      lines += "typed-ahead line " + std::to_string(i) + "\n";
   return lines;
}

// Whatever was typed before the wait is dropped: a half-typed line, more
// lines than the terminal's line buffer holds (4 KB on Linux), and a paste
// larger than the terminal buffers, still arriving when the wait begins.
TEST(TerminalWait, EarlierKeysAreDiscardedAndOneNewKeyEndsItUnechoed)
{
   const struct {
      const char *name;
      std::string typed;
      bool still_arriving;  // typed by another thread, blocked while the terminal is full
   } cases[] = {
       {"a line and a half", "typed early\nhalf a li", false},
       {"10 KB of lines", lines_of(10 * 1024), false},
       {"a 256 KB paste", lines_of(256 * 1024), true},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      TerminalChild child;
      std::thread typist;
      if (c.still_arriving)
         typist = std::thread([&] { child.type(c.typed); });
      else
         child.type(c.typed);
      // Echoed: the terminal has it.
      ASSERT_TRUE(child.shows(c.typed.substr(0, c.typed.find('\n'))));
      child.go();
      ASSERT_TRUE(child.in_key_mode());
      if (typist.joinable())
         typist.join();
      EXPECT_TRUE(child.still_waiting());

      child.output();
      child.type("k");
      Report r;
      ASSERT_TRUE(child.take_report(&r));
      EXPECT_EQ(r.signal, 0);
      EXPECT_TRUE(r.window_started);
      EXPECT_TRUE(r.settings_same);
      EXPECT_EQ(r.unread, 0);
      EXPECT_EQ(child.output(), "");
   }
}

// Keys that arrive as several bytes are read whole; a second key is not.
TEST(TerminalWait, AKeyOfSeveralBytesIsOneKeystroke)
{
   const struct {
      const char *name;
      std::string typed;
      int left;
   } cases[] = {
       {"arrow", "\x1b[A", 0},
       {"function key", "\x1b[15~", 0},
       {"UTF-8 character", "\xe2\x82\xac", 0},
       {"lone Escape", "\x1b", 0},
       {"two letters", "ab", 1},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      TerminalChild child;
      child.go();
      ASSERT_TRUE(child.in_key_mode());
      child.type(c.typed);
      Report r;
      ASSERT_TRUE(child.take_report(&r));
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.unread, c.left);
      EXPECT_EQ(child.output(), "");
   }
}

TEST(TerminalWait, AnInterruptEndsItWithTheTerminalRestored)
{
   const struct {
      const char *name;
      bool typed;
   } cases[] = {{"Ctrl-C typed", true}, {"SIGINT sent", false}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      TerminalChild child;
      child.go();
      ASSERT_TRUE(child.in_key_mode());
      if (c.typed)
         child.type("\x03");
      else
         kill(child.pid, SIGINT);
      Report r;
      ASSERT_TRUE(child.take_report(&r));
      EXPECT_EQ(r.signal, SIGINT);
      EXPECT_TRUE(r.settings_same);
   }
}

TEST(TerminalWait, CtrlZStopsWithTheTerminalHandedBackAndResumesTheWait)
{
   JobChild child(true);
   ASSERT_TRUE(child.in_key_mode());
   child.type("\x1a");
   char event[2];
   ASSERT_TRUE(child.has_event(30000));
   ASSERT_EQ(read(child.events, event, 2), 2);
   EXPECT_EQ(event[0], 'S');
   EXPECT_EQ(event[1], 'n') << "the terminal is not in its normal mode while stopped";

   ASSERT_EQ(write(child.resume, "c", 1), 1);
   ASSERT_TRUE(child.in_key_mode());
   child.output();
   child.type("k");
   Report r;
   ASSERT_TRUE(child.take_report(&r));
   EXPECT_EQ(r.signal, 0);
   EXPECT_TRUE(r.settings_same);
   EXPECT_EQ(child.output(), "");
}

TEST(TerminalWait, InTheBackgroundTheTerminalIsLeftAloneAndNothingStopsIt)
{
   JobChild child(false);
   ASSERT_GT(child.job, 0);
   EXPECT_TRUE(child.still_waiting());
   child.type("x\n");
   EXPECT_TRUE(child.still_waiting());
   EXPECT_FALSE(child.has_event(0)) << "the job was stopped";
   termios t;
   ASSERT_EQ(tcgetattr(child.input, &t), 0);
   EXPECT_TRUE(t.c_lflag & ECHO);

   kill(child.job, SIGTERM);
   Report r;
   ASSERT_TRUE(child.take_report(&r));
   EXPECT_EQ(r.signal, SIGTERM);
   EXPECT_TRUE(r.settings_same);
}

TEST(StreamWait, EndOfInputEndsItAtOnce)
{
   const struct {
      const char *name;
      std::function<int()> input;
   } cases[] = {
       {"/dev/null", [] { return open("/dev/null", O_RDONLY); }},
       {"a pipe closed after one byte", [] {
           int fds[2];
           if (pipe(fds) != 0 || write(fds[1], "\n", 1) != 1)
              _exit(5);
           close(fds[1]);
           return fds[0];
        }},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      StreamChild child(c.input);
      Report r;
      ASSERT_TRUE(child.take_report(&r));
      EXPECT_EQ(r.signal, 0);
      EXPECT_FALSE(r.window_started) << "a wait that ends at once sets up no window keyboard";
   }
}

// A pipe held open: what was in it before is discarded; then a new byte
// ends the wait, or so does the pipe's end, which can bring no keystroke.
TEST(StreamWait, APipeHeldOpenWaitsForANewByteOrItsEnd)
{
   for (bool closed : {false, true}) {
      SCOPED_TRACE(closed ? "closed during the wait" : "a new byte");
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      ASSERT_EQ(write(fds[1], "early", 5), 5);
      StreamChild child([&] {
         close(fds[1]);
         return fds[0];
      });
      close(fds[0]);
      EXPECT_TRUE(child.still_waiting());
      if (closed)
         close(fds[1]);
      else
         ASSERT_EQ(write(fds[1], "kl", 2), 2);
      Report r;
      ASSERT_TRUE(child.take_report(&r));
      EXPECT_EQ(r.signal, 0);
      EXPECT_TRUE(r.window_started);
      EXPECT_EQ(r.unread, closed ? 0 : 1);
      if (!closed)
         close(fds[1]);
   }
}

}  // namespace
