// The immediate end of the process. Only system calls and the program's own
// state: the library may be stuck, or hold its lock in the calling thread,
// and a crash may have struck anywhere.
#include "linux_os/ending.h"

#include "linux_os/file_replacement.h"
#include "linux_os/terminal.h"
#include "linux_os/wakeup.h"
#include "linux_os/write_all.h"
#include "run/program.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace {

// Global because several threads, or a crash handler, may reach the end at
// once: the two sets of ending signals and what the platform restores, set
// before any other thread exists and only read afterwards, and which set
// is in use; the outcome, settled by the first thread to end; and whether
// its line has been said.
sigset_t ending_signals;
sigset_t ending_signals_once_yielded;
std::atomic<bool> yielded{false};
void (*restore_platform)() = nullptr;
std::atomic<int> settled_outcome{0};
std::atomic<bool> line_said{false};

// An outcome is a signal to die of (1 to NSIG - 1), or a failure's exit
// status offset by failure_outcome; nothing_posted means an end with
// nothing posted, a fault in the program itself.
const int failure_outcome = 1000;
const int nothing_posted = -1;

// Writes text to standard error unbuffered; a closed stream loses it quietly.
void write_text(const char *text)
{
   write_all(STDERR_FILENO, text, strlen(text));
}

// The words an end by a signal says before the signal's number (see
// set_signal_line), or null for none.
const char *signal_line = nullptr;

// signal_line, the signal's number and a line break, made by hand
// (formatting functions are not async-signal-safe) and written at one go.
void say_shutdown(int sig)
{
   if (!signal_line)
      return;
   char line[160];
   size_t at = 0;
   for (const char *c = signal_line; *c && at < sizeof line - 16; c++)
      line[at++] = *c;
   char digits[12];
   int n = 0;
   for (unsigned value = static_cast<unsigned>(sig); n == 0 || value > 0; value /= 10)
      digits[n++] = static_cast<char>('0' + value % 10);
   while (n > 0)
      line[at++] = digits[--n];
   line[at++] = '\n';
   line[at] = '\0';
   write_text(line);
}

// Says that the temporary file named left, whose create the file system
// still holds, may be left behind, as no process could be made to remove
// it once the create is over. Nothing when left is null.
void say_left(const char *left)
{
   if (!left)
      return;
   write_text(program_name);
   write_text(": ");
   write_text(left);
   // The first process of a PID namespace has no process that outlives it.
   write_text(getpid() == 1 ? " may be left behind: no process outlives this one, the first of its PID "
                       "namespace, to remove it once the file system lets its create finish\n"
                     : " may be left behind: no process could be started to remove it once the "
                       "file system lets its create finish\n");
}

}  // namespace

void die_of_signal(int sig)
{
   struct sigaction action = {};
   action.sa_handler = SIG_DFL;
   sigemptyset(&action.sa_mask);
   sigaction(sig, &action, nullptr);
   sigset_t set;
   sigemptyset(&set);
   sigaddset(&set, sig);
   pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
   raise(sig);
   // Only a signal whose default action does not end the process gets here,
   // and every signal in the first process of a PID namespace, which the
   // kernel keeps from killing it: it exits as a shell would report the
   // signal.
   _exit(128 + sig);
}

namespace {

// An ending signal that has arrived but was not yet taken, taken now; or 0.
// A timer's signal is the program's own deadline, not a request to end.
int take_pending_signal()
{
   const struct timespec now = {0, 0};
   for (;;) {
      siginfo_t info;
      const int sig =
          sigtimedwait(yielded ? &ending_signals_once_yielded : &ending_signals, &info, &now);
      if (sig < 0 && errno == EINTR)
         continue;
      if (sig <= 0)
         return 0;
      if (info.si_code != SI_TIMER)
         return sig;
   }
}

// How the process ends, decided once by the first thread to end: a signal
// posted or still pending, else the posted failure. Any later thread gets
// the same outcome.
int settle_outcome()
{
   int outcome = posted_signal();
   if (!outcome)
      outcome = take_pending_signal();
   int status;
   if (!outcome && posted_failure(&status))
      outcome = failure_outcome + status;
   if (!outcome)
      outcome = nothing_posted;
   int unsettled = 0;
   return settled_outcome.compare_exchange_strong(unsettled, outcome) ? outcome : unsettled;
}

}  // namespace

void set_ending_signals(const sigset_t *signals, const sigset_t *signals_once_yielded)
{
   ending_signals = *signals;
   ending_signals_once_yielded = *signals_once_yielded;
}

void use_ending_signals_once_yielded()
{
   yielded = true;
}

void set_restore_at_end(void (*restore)())
{
   restore_platform = restore;
}

void set_signal_line(const char *words)
{
   signal_line = words;
}

namespace {

void restore_what_the_platform_changed()
{
   if (restore_platform)
      restore_platform();
}

}  // namespace

void end_as_posted()
{
   const int outcome = settle_outcome();
   const char *left = remove_unfinished_file();
   restore_terminal();
   restore_what_the_platform_changed();
   const bool first = !line_said.exchange(true);
   if (outcome == nothing_posted)
      die_of_signal(SIGABRT);
   if (outcome < failure_outcome) {
      if (first) {
         say_shutdown(outcome);
         say_left(left);
      }
      die_of_signal(outcome);
   }
   int status;
   if (first) {
      write_text(posted_failure(&status));
      say_left(left);
   }
   _exit(outcome - failure_outcome);
}

void end_by_crash(int sig)
{
   // A crash during another end still ends the process at once, by the
   // crash; the line is said once.
   restore_terminal();
   const char *left = remove_unfinished_file();
   restore_what_the_platform_changed();
   if (!line_said.exchange(true)) {
      say_shutdown(sig);
      say_left(left);
   }
   die_of_signal(sig);
}
