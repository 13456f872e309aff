// The immediate end of the process, each case in a child process of its own
// whose standard error is captured; and ends of real runs while the file is
// being saved (created, written or flushed), which must leave the earlier
// file exactly as it was and no other.
#include "posix/ending.h"

#include "posix/wakeup.h"
#include "support/cannot_run.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Ending {
   int status;
   std::string said;
};

// Runs end() in a child with SIGINT and SIGTERM blocked and set as the
// ending signals (SIGINT alone once yielded), and a restore at the end that
// says "restored", and reports how the child ended and what it said.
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
      sigset_t once_yielded;
      sigemptyset(&once_yielded);
      sigaddset(&once_yielded, SIGINT);
      set_ending_signals(&signals, &once_yielded);
      set_restore_at_end([] {
         const char said[] = "restored\n";
         if (write(STDERR_FILENO, said, sizeof said - 1) < 0) {
         }
      });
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
const std::string restored = "restored\n";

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
   EXPECT_EQ(e.said, restored + "Shutting down Allegro due to signal #15\n");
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
       {"a pending signal that the library has since taken for itself",
        [] { use_ending_signals_once_yielded(); raise(SIGTERM); post_failure(lost, 4); end_now(); }, 0, 4,
        lost},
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
      EXPECT_EQ(e.said, restored + c.said);
   }
}

// A crash ends the process by the crash signal, with its line.
TEST(EndByCrash, DiesOfTheCrashSignalWithItsLine)
{
   const Ending e = end_in_child([] { end_by_crash(SIGSEGV); });
   ASSERT_TRUE(WIFSIGNALED(e.status)) << e.status;
   EXPECT_EQ(WTERMSIG(e.status), SIGSEGV);
   EXPECT_EQ(e.said, restored + "Shutting down Allegro due to signal #11\n");
}

using EndDuringSaveTest = ProgramTest;

// An end while the new file is being flushed to disk, held there by a
// preloaded library, whether the flush would return soon or only after the
// end: a signal or the loss of the display leaves the earlier file exactly
// as it was and no temporary file, every time.
TEST_F(EndDuringSaveTest, AnEndWhileTheFileIsFlushedKeepsTheEarlierFile)
{
   const struct {
      const char *name;
      int sig;  // sent; 0: the display is lost instead
      int flush_ms;
   } cases[] = {
       {"SIGTERM, a short flush", SIGTERM, 300}, {"SIGTERM, a flush that outlasts the end", SIGTERM, 3000},
       {"SIGHUP, a short flush", SIGHUP, 300},
       {"the display lost, a short flush", 0, 300},
       {"the display lost, a flush that outlasts the end", 0, 3000},
   };
   for (const auto &c : cases) {
      for (int i = 0; i < 3; i++) {
         SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(i));
         Xvfb server;
         ScratchDir here, marks;
         std::ofstream(here.file("test_skin.bmp")) << earlier;
         Launch l = launch(Stdin::pty, here.path(), &server);
         l.preload = built_file("libslow_fsync.so");
         const std::string flushing = marks.file("flushing");
         l.environment = {"TEST_SKIN_FSYNC_MARK=" + flushing,
                          "TEST_SKIN_FSYNC_MS=" + std::to_string(c.flush_ms)};
         Running run = start_program(l);
         ASSERT_TRUE(appears(flushing));
         if (c.sig)
            kill(run.pid, c.sig);
         else
            server.kill_now();
         termios after;
         const int status = wait_program(&run, &after, 30);
         ASSERT_NE(status, -1) << "the run hung";
         if (c.sig) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.sig);
            EXPECT_EQ(err(run), "Shutting down Allegro due to signal #" + std::to_string(c.sig) + "\n");
         } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 4);
            EXPECT_EQ(err(run), "test_skin: lost the display \"" + server.display() +
                                    "\": the X server closed the connection\n");
         }
         EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
         EXPECT_EQ(here.entries(), std::vector<std::string>{"test_skin.bmp"});
         EXPECT_EQ(read_file(here.file("test_skin.bmp")), earlier);
      }
   }
}

// With the display frozen while the file is held in its flush to disk, the
// end keeps the same bound: it waits neither for the flush nor for the
// display, removes the unfinished file and dies of the signal.
TEST_F(EndDuringSaveTest, AFrozenDisplayAndAHeldFlushDoNotHoldOffTheEnd)
{
   for (int i = 0; i < 3; i++) {
      SCOPED_TRACE("run " + std::to_string(i));
      Xvfb server;
      ScratchDir here, marks;
      std::ofstream(here.file("test_skin.bmp")) << earlier;
      Launch l = launch(Stdin::pty, here.path(), &server);
      l.preload = built_file("libslow_fsync.so");
      const std::string flushing = marks.file("flushing");
      l.environment = {"TEST_SKIN_FSYNC_MARK=" + flushing, "TEST_SKIN_FSYNC_MS=10000"};
      Running run = start_program(l);
      ASSERT_TRUE(appears(flushing));
      ASSERT_TRUE(in_key_mode(run));
      server.freeze();
      sleep_ms(200);
      const auto sent = std::chrono::steady_clock::now();
      kill(run.pid, SIGTERM);
      termios after;
      const int status = wait_program(&run, &after, 30);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - sent;
      server.thaw();
      ASSERT_NE(status, -1) << "the run hung";
      EXPECT_LT(took.count(), documented_bound + margin);
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
      EXPECT_EQ(err(run), shutdown_line(SIGTERM));
      EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
      EXPECT_EQ(here.entries(), std::vector<std::string>{"test_skin.bmp"});
      EXPECT_EQ(read_file(here.file("test_skin.bmp")), earlier);
   }
}

// A termination signal while the save's create waits in a frozen file
// system, which makes the file only once it thaws, after the end: the
// file is removed then, however long the thaw took, and the earlier file
// stays. (The process itself cannot be gone before the file system lets
// go of its create.)
TEST_F(EndDuringSaveTest, AnEndWhileTheDiskIsFrozenLeavesNoTemporaryFile)
{
   for (int i = 0; i < 4; i++) {
      SCOPED_TRACE("run " + std::to_string(i));
      LoopFileSystem disk;
      if (!disk.mounted())
         CANNOT_RUN_HERE("no loop-mounted file system can be made here (it needs root and loop devices)");
      ScratchDir marks;
      std::ofstream(disk.file("test_skin.bmp")) << earlier;
      Launch l = launch(Stdin::pty, disk.path());
      // The create is held long enough for the file system to be frozen
      // before it reaches it.
      l.preload = built_file("libslow_open.so");
      const std::string creating = marks.file("creating");
      l.environment = {"TEST_SKIN_OPEN_MARK=" + creating, "TEST_SKIN_OPEN_MS=500"};
      Running run = start_program(l);
      ASSERT_TRUE(appears(creating));
      ASSERT_TRUE(disk.freeze());
      ASSERT_TRUE(in_key_mode(run));
      sleep_ms(600 + 100 * i);
      kill(run.pid, SIGTERM);
      sleep_ms(300 * i);
      ASSERT_TRUE(disk.thaw());
      const int status = wait_program(&run, 30);
      ASSERT_NE(status, -1) << "the run hung";
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
      EXPECT_EQ(err(run), shutdown_line(SIGTERM));
      EXPECT_EQ(processes_left_in(disk.path()), std::vector<pid_t>()) << "still running there";
      EXPECT_EQ(disk.entries(), std::vector<std::string>{"test_skin.bmp"});
      EXPECT_EQ(read_file(disk.file("test_skin.bmp")), earlier);
   }
}

// A crash while the save's create of its file is held, before the file is
// made or after, leaves no temporary file: the earlier file stays.
TEST_F(EndDuringSaveTest, ACrashWhileTheFileIsCreatedLeavesNoTemporaryFile)
{
   const struct {
      const char *name;
      int sig;
      bool after;  // held once the file is made
   } cases[] = {{"SIGSEGV before the file is made", SIGSEGV, false},
                {"SIGSEGV once it is made", SIGSEGV, true},
                {"SIGABRT once it is made", SIGABRT, true}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here, marks;
      std::ofstream(here.file("test_skin.bmp")) << earlier;
      Launch l = launch(Stdin::pty, here.path());
      l.preload = built_file("libslow_open.so");
      const std::string creating = marks.file("creating");
      l.environment = {"TEST_SKIN_OPEN_MARK=" + creating, "TEST_SKIN_OPEN_MS=3000",
                       let_crash_signals_through()};
      if (c.after)
         l.environment.push_back("TEST_SKIN_OPEN_AFTER=1");
      Running run = start_program(l);
      ASSERT_TRUE(appears(creating));
      kill(run.pid, c.sig);
      termios after;
      const int status = wait_program(&run, &after, 30);
      ASSERT_NE(status, -1) << "the run did not end";
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.sig);
      EXPECT_EQ(err(run), shutdown_line(c.sig));
      EXPECT_TRUE(same_settings(after, run.initial_settings)) << "terminal not restored";
      EXPECT_EQ(processes_left_in(here.path()), std::vector<pid_t>()) << "still running there";
      EXPECT_EQ(here.entries(), std::vector<std::string>{"test_skin.bmp"});
      EXPECT_EQ(read_file(here.file("test_skin.bmp")), earlier);
   }
}

}  // namespace
