// The program's signal handling: one thread takes the asynchronous signals
// and the deadline's timer; handlers serve job control and crash signals.
#include "linux_os/signals.h"

#include "linux_os/answers.h"
#include "linux_os/ending.h"
#include "linux_os/threads.h"
#include "linux_os/wakeup.h"
#include "run/program.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <pthread.h>

namespace {

const int named_asynchronous_signals[] = {SIGINT,  SIGQUIT,  SIGTERM, SIGHUP,  SIGUSR1,
                                          SIGUSR2, SIGALRM,  SIGXCPU, SIGVTALRM, SIGPROF,
                                          SIGPOLL, SIGPWR,   SIGSTKFLT};
const int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
const int ignored_signals[] = {SIGPIPE, SIGXFSZ};
const int job_control_signals[] = {SIGTSTP, SIGCONT};

// How long the orderly end may go without an answer from the display before
// the process is ended at once.
const time_t deadline_seconds = 2;

const size_t signal_thread_stack = 64 * 1024;

// The main thread's crash handlers run on a stack of their own, so that a
// stack overflow there, which leaves no stack to run on, still ends the run
// with its line. Global, as the kernel switches to it for any crash signal
// that lands in that thread.
alignas(16) char crash_stack[64 * 1024];

// Set before the signal thread starts and only read afterwards: the signals
// ignored at the start, which stay so, and what that thread takes (the
// others, and SIGALRM for the timers), all of them or those left once the
// console's switching signals are the library's. The deadline's timer and whether it
// is armed are reached from any thread and from signal handlers; the
// bounded step's timer, and what it ends the run with, from the main thread
// and the signal thread.
sigset_t ignored_at_start;
sigset_t taken;
sigset_t taken_once_yielded;
timer_t deadline_timer;
std::atomic<bool> deadline_armed{false};
std::atomic<int64_t> deadline_start{0};
timer_t step_timer;
std::atomic<const char *> step_line{nullptr};
std::atomic<int> step_status{0};
std::atomic<int64_t> step_start{0};
std::atomic<int> step_seconds{0};
// The signal thread; the signals that the library may take for itself
// (see take_over_signals), and whether they are its now.
pthread_t signal_thread;
sigset_t yieldable_signals;
std::atomic<bool> signals_yielded{false};

template <size_t n>
bool is_one_of(const int (&signals)[n], int sig)
{
   return std::find(std::begin(signals), std::end(signals), sig) != std::end(signals);
}

bool is_asynchronous(int sig)
{
   return is_one_of(named_asynchronous_signals, sig) || (sig >= SIGRTMIN && sig <= SIGRTMAX);
}

void set_handler(int sig, void (*handler)(int), int flags = SA_RESTART)
{
   struct sigaction action = {};
   action.sa_handler = handler;
   sigemptyset(&action.sa_mask);
   action.sa_flags = flags;
   sigaction(sig, &action, nullptr);
}

void set_signal_blocked(int sig, bool blocked)
{
   sigset_t set;
   sigemptyset(&set);
   sigaddset(&set, sig);
   pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

bool is_timer(int sig, const siginfo_t &info, timer_t *timer)
{
   return sig == SIGALRM && info.si_code == SI_TIMER && info.si_value.sival_ptr == timer;
}

bool make_timer(timer_t *timer)
{
   struct sigevent expiry = {};
   expiry.sigev_notify = SIGEV_SIGNAL;
   expiry.sigev_signo = SIGALRM;
   expiry.sigev_value.sival_ptr = timer;
   return timer_create(CLOCK_MONOTONIC, &expiry, timer) == 0;
}

void set_timer_ns(timer_t timer, int64_t ns)
{
   struct itimerspec expiry = {};
   expiry.it_value.tv_sec = ns / 1000000000;
   expiry.it_value.tv_nsec = ns % 1000000000;
   timer_settime(timer, 0, &expiry, nullptr);
}

void set_timer(timer_t timer, time_t seconds)
{
   set_timer_ns(timer, int64_t(seconds) * 1000000000);
}

void arm_deadline()
{
   if (deadline_armed.exchange(true))
      return;
   deadline_start = monotonic_now();
   set_timer(deadline_timer, deadline_seconds);
}

// For a bound of seconds of the display's silence, counted from start or
// from the display's latest answer after it: how long is left of it now, or
// 0 when it has passed. The timer that tells the bound is set again for
// what is left, so that a display that answers keeps its step going.
int64_t silence_left(int64_t start, time_t seconds)
{
   const int64_t heard = std::max(start, last_answer());
   return std::max<int64_t>(0, heard + int64_t(seconds) * 1000000000 - monotonic_now());
}

// When the signals can no longer be waited for, no signal and no deadline
// can be taken: the run is asked to end with a line, and this thread keeps
// the deadline itself.
[[noreturn]] void signals_lost(int error)
{
   char line[256];
   snprintf(line, sizeof line, "%s: cannot wait for signals: %s\n", program_name, strerror(error));
   post_failure(line, cannot_start_status);
   const struct timespec deadline = {deadline_seconds, 0};
   struct timespec left = deadline;
   while (nanosleep(&left, &left) != 0 && errno == EINTR) {
   }
   end_as_posted();
}

void *take_signals(void *)
{
   for (;;) {
      sigset_t waited = signals_yielded ? taken_once_yielded : taken;
      siginfo_t info;
      const int sig = sigwaitinfo(&waited, &info);
      if (sig < 0 && errno == EINTR)
         continue;
      if (sig < 0)
         signals_lost(errno);
      if (sig == SIGALRM && info.si_code == SI_QUEUE &&
          info.si_value.sival_ptr == &signals_yielded)
         continue;  // told to wait for the signals left to it
      if (is_timer(sig, info, &deadline_timer)) {
         // The orderly end has gone without an answer for too long.
         if (const int64_t left = silence_left(deadline_start, deadline_seconds)) {
            set_timer_ns(deadline_timer, left);
            continue;
         }
         end_as_posted();
      }
      if (is_timer(sig, info, &step_timer)) {
         // The bounded step has gone without an answer for too long: the
         // library is stuck in it, so the run ends at once, within the bound.
         if (const char *line = step_line) {
            if (const int64_t left = silence_left(step_start, step_seconds)) {
               set_timer_ns(step_timer, left);
               continue;
            }
            post_failure(line, step_status);
            end_as_posted();
         }
         continue;
      }
      if (sigismember(&ignored_at_start, sig))
         continue;  // SIGALRM from outside, ignored as it was at the start
      request_end(sig);
   }
}

// Whether signals can be waited for here: a sandbox may refuse the call.
bool can_wait_for_signals()
{
   sigset_t none;
   sigemptyset(&none);
   const struct timespec now = {0, 0};
   return sigtimedwait(&none, nullptr, &now) >= 0 || errno == EAGAIN || errno == EINTR;
}

void on_stop(int)
{
   post_stop();
}

void on_continue(int)
{
   post_continue();
}

}  // namespace

const char *take_over_signals(const int *yieldable, int count)
{
   sigemptyset(&yieldable_signals);
   for (int i = 0; i < count; i++)
      sigaddset(&yieldable_signals, yieldable[i]);
   sigset_t blocked;
   sigemptyset(&blocked);
   sigemptyset(&ignored_at_start);
   sigemptyset(&taken);
   for (int sig = 1; sig < NSIG; sig++) {
      if (!is_asynchronous(sig))
         continue;
      struct sigaction old;
      if (sigaction(sig, nullptr, &old) != 0)
         continue;
      sigaddset(old.sa_handler == SIG_IGN ? &ignored_at_start : &taken, sig);
      sigaddset(&blocked, sig);
   }
   // A blocked signal that is ignored is dropped, so the deadline's must not
   // be; one sent from outside while it was ignored at the start is dropped
   // by the signal thread instead.
   set_handler(SIGALRM, SIG_DFL);
   sigaddset(&taken, SIGALRM);
   taken_once_yielded = taken;
   for (int sig = 1; sig < NSIG; sig++)
      if (sigismember(&yieldable_signals, sig) == 1)
         sigdelset(&taken_once_yielded, sig);
   // Every thread made from now on, the library's too, inherits this mask.
   pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
   set_ending_signals(&taken, &taken_once_yielded);

   for (int sig : ignored_signals)
      set_handler(sig, SIG_IGN);
   stack_t alternate = {};
   alternate.ss_sp = crash_stack;
   alternate.ss_size = sizeof crash_stack;
   sigaltstack(&alternate, nullptr);
   for (int sig : crash_signals)
      set_handler(sig, end_by_crash, SA_ONSTACK);

   if (!open_wakeup())
      return "cannot start";
   if (!can_wait_for_signals())
      return "cannot wait for signals";
   if (!make_timer(&deadline_timer) || !make_timer(&step_timer))
      return "cannot start";

   // The thread needs little stack; a small one also starts under a tight
   // memory limit.
   const int error = start_thread(&signal_thread, take_signals, nullptr, signal_thread_stack);
   if (error != 0) {
      errno = error;
      return "cannot start a thread";
   }
   pthread_detach(signal_thread);
   return nullptr;
}

void yield_signals_to_library()
{
   if (signals_yielded.exchange(true))
      return;
   use_ending_signals_once_yielded();
   const sigset_t yielded = yieldable_signals;
   // The signal thread waits for them no more once it has woken.
   union sigval wake = {};
   wake.sival_ptr = &signals_yielded;
   pthread_sigqueue(signal_thread, SIGALRM, wake);
   pthread_sigmask(SIG_UNBLOCK, &yielded, nullptr);
}

bool owns_signal(int sig)
{
   return is_asynchronous(sig) || is_one_of(crash_signals, sig) || is_one_of(ignored_signals, sig) ||
          is_one_of(job_control_signals, sig);
}

void request_end(int sig)
{
   post_signal(sig);
   arm_deadline();
}

void request_end(const char *line, int status)
{
   post_failure(line, status);
   arm_deadline();
}

void start_bounded_step(int seconds, const char *line, int status)
{
   step_status = status;
   step_seconds = seconds;
   step_start = monotonic_now();
   step_line = line;
   set_timer(step_timer, seconds);
}

void finish_bounded_step()
{
   set_timer(step_timer, 0);
   step_line = nullptr;
}

void catch_job_control(bool on)
{
   set_handler(SIGTSTP, on ? on_stop : SIG_DFL);
   set_handler(SIGCONT, on ? on_continue : SIG_DFL);
}

void stop_self()
{
   set_handler(SIGTSTP, SIG_DFL);
   set_signal_blocked(SIGTSTP, false);
   raise(SIGTSTP);
   set_handler(SIGTSTP, on_stop);
}
