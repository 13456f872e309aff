// The immediate end of the process, each case in a child process of its own
// whose standard error is captured.
#include "ending_posix.h"

#include "wakeup_posix.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Ending {
   int status;
   std::string said;
};

// Runs end() in a child with SIGINT and SIGTERM blocked and set as the
// ending signals, and reports how the child ended and what it said.
Ending end_in_child(void (*end)())
{
   int err[2];
   if (pipe(err) != 0)
      return {-1, ""};
   const pid_t child = fork();
   if (child == 0) {
      dup2(err[1], STDERR_FILENO);
      close(err[0]);
      sigset_t signals;
      sigemptyset(&signals);
      sigaddset(&signals, SIGINT);
      sigaddset(&signals, SIGTERM);
      sigprocmask(SIG_BLOCK, &signals, nullptr);
      set_ending_signals(&signals);
      open_wakeup();
      end();
      _exit(99);  // end() returned
   }
   close(err[1]);
   std::string said;
   char buffer[256];
   ssize_t n;
   while ((n = read(err[0], buffer, sizeof buffer)) > 0)
      said.append(buffer, static_cast<size_t>(n));
   close(err[0]);
   int status = -1;
   waitpid(child, &status, 0);
   return {status, said};
}

const char lost[] = "test_skin: lost the display \":1\": the X server closed the connection\n";

// A signal pending when the display is lost, though nobody has taken it
// yet (the Ctrl-C that also ended the X server), decides the end: the
// process dies of it with its line, instead of the failure's status.
TEST(EndNow, ASignalStillPendingWinsOverAPostedFailure)
{
   const Ending e = end_in_child([] {
      post_failure(lost, 4);
      kill(getpid(), SIGTERM);
      end_now();
   });
   ASSERT_TRUE(WIFSIGNALED(e.status)) << e.status;
   EXPECT_EQ(WTERMSIG(e.status), SIGTERM);
   EXPECT_EQ(e.said, "Shutting down Allegro due to signal #15\n");
}

TEST(EndNow, EndsAsPosted)
{
   const struct {
      const char *name;
      void (*end)();
      int signal;  // the one it dies of, or 0
      int status;  // its exit status otherwise
      std::string said;
   } cases[] = {
       {"a posted signal", [] { post_signal(SIGINT); end_now(); }, SIGINT, 0,
        "Shutting down Allegro due to signal #2\n"},
       {"a signal posted with a failure",
        [] { post_failure(lost, 4); post_signal(SIGTERM); end_now(); }, SIGTERM, 0,
        "Shutting down Allegro due to signal #15\n"},
       {"a failure alone", [] { post_failure(lost, 4); end_now(); }, 0, 4, lost},
       {"a signal outside the ending signals still pending",
        [] { signal(SIGUSR1, SIG_IGN); raise(SIGUSR1); post_failure(lost, 4); end_now(); }, 0, 4, lost},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const Ending e = end_in_child(c.end);
      if (c.signal) {
         ASSERT_TRUE(WIFSIGNALED(e.status)) << e.status;
         EXPECT_EQ(WTERMSIG(e.status), c.signal);
      } else {
         ASSERT_TRUE(WIFEXITED(e.status)) << e.status;
         EXPECT_EQ(WEXITSTATUS(e.status), c.status);
      }
      EXPECT_EQ(e.said, c.said);
   }
}

// A crash ends the process by the crash signal, with its line.
TEST(EndByCrash, DiesOfTheCrashSignalWithItsLine)
{
   const Ending e = end_in_child([] { end_by_crash(SIGSEGV); });
   ASSERT_TRUE(WIFSIGNALED(e.status)) << e.status;
   EXPECT_EQ(WTERMSIG(e.status), SIGSEGV);
   EXPECT_EQ(e.said, "Shutting down Allegro due to signal #11\n");
}

}  // namespace
