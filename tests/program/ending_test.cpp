// The immediate end of the process, each case in a child process of its own
// whose standard error is captured; and ends of real runs while the file is
// being saved (created, written or flushed), which must leave the earlier
// file exactly as it was and no other.
#include "linux_os/ending.h"

#include "linux_os/wakeup.h"
#include "support/cannot_run.h"
#include "support/expected_template.h"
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

// Why the test cannot run the program as the first process of a PID
// namespace of its own, with its own /proc: "" when it can.
std::string pid_namespace_refusal()
{
   if (geteuid() != 0)
      return "it needs root";
   return failure_of({"unshare", "--pid", "--fork", "--mount-proc", "true"});
}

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
      set_signal_line("Shutting down Allegro due to signal #");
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
      end_as_posted();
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
       {"a posted signal", [] { post_signal(SIGINT); end_as_posted(); }, SIGINT, 0,
        "Shutting down Allegro due to signal #2\n"},
       {"a signal posted with a failure",
        [] { post_failure(lost, 4); post_signal(SIGTERM); end_as_posted(); }, SIGTERM, 0,
        "Shutting down Allegro due to signal #15\n"},
       {"a failure alone", [] { post_failure(lost, 4); end_as_posted(); }, 0, 4, lost},
       {"a signal outside the ending signals still pending",
        [] { signal(SIGUSR1, SIG_IGN); raise(SIGUSR1); post_failure(lost, 4); end_as_posted(); }, 0, 4, lost},
       {"a pending signal that the library has since taken for itself",
        [] { use_ending_signals_once_yielded(); raise(SIGTERM); post_failure(lost, 4); end_as_posted(); }, 0, 4,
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

// A key while the file is still held in its flush to disk, for longer than
// the display's bound: the run returns to text mode, waits for the file,
// and ends as a normal run does, with 0 and the exact file; the return's
// bound has ended with the return, and counts nothing of the flush.
TEST_F(EndDuringSaveTest, AFlushThatOutlastsTheDisplaysBoundEndsANormalRun)
{
   ScratchDir here, marks;
   Launch l = launch(Stdin::pty, here.path());
   l.preload = built_file("libslow_fsync.so");
   const std::string flushing = marks.file("flushing");
   l.environment = {"TEST_SKIN_FSYNC_MARK=" + flushing, "TEST_SKIN_FSYNC_MS=3500"};
   Running run = start_program(l);
   ASSERT_TRUE(appears(flushing));
   ASSERT_TRUE(in_key_mode(run));
   ASSERT_EQ(write(run.input_fd, "k", 1), 1);
   const int status = wait_program(&run, 30);
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 0) << err(run);
   EXPECT_EQ(err(run), "");
   EXPECT_TRUE(holds_exact_file(here));
}

// With the display frozen while the file is held in its flush to disk, the
// end keeps the same bound: it waits neither for the flush nor for the
// display, removes the unfinished file and dies of the signal.
TEST_F(EndDuringSaveTest, AFrozenDisplayAndAHeldFlushDoNotHoldOffTheEnd)
{
   // A flush that outlasts the end, and one that returns while the end
   // waits for the frozen display: the save, begun before the end, must not
   // then give the new file its name.
   for (int i = 0; i < 6; i++) {
      const int flush_ms = i % 2 ? 1000 : 10000;
      SCOPED_TRACE("run " + std::to_string(i) + ", the flush held " + std::to_string(flush_ms) + " ms");
      Xvfb server;
      ScratchDir here, marks;
      std::ofstream(here.file("test_skin.bmp")) << earlier;
      Launch l = launch(Stdin::pty, here.path(), &server);
      l.preload = built_file("libslow_fsync.so");
      const std::string flushing = marks.file("flushing");
      l.environment = {"TEST_SKIN_FSYNC_MARK=" + flushing,
                       "TEST_SKIN_FSYNC_MS=" + std::to_string(flush_ms)};
      Running run = start_program(l);
      ASSERT_TRUE(appears(flushing));
      ASSERT_TRUE(in_key_mode(run));
      ASSERT_NO_FATAL_FAILURE(expect_sigterm_to_end_a_frozen_run(server, &run));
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
   for (int i = 0; i < 8; i++) {
      // Half the runs where the file system cannot make a file without a name.
      const bool named = i % 2;
      SCOPED_TRACE("run " + std::to_string(i) + (named ? ", made with a name" : ", made without one"));
      LoopFileSystem disk;
      if (!disk.mounted())
         CANNOT_RUN_HERE("no loop-mounted file system can be made here: " << disk.why_not());
      ScratchDir marks;
      std::ofstream(disk.file("test_skin.bmp")) << earlier;
      Launch l = launch(Stdin::pty, disk.path());
      // The create is held long enough for the file system to be frozen
      // before it reaches it.
      l.preload = built_file("libslow_open.so");
      const std::string creating = marks.file("creating");
      l.environment = {"TEST_SKIN_OPEN_MARK=" + creating, "TEST_SKIN_OPEN_MS=500"};
      if (named) {
         // What removes the file once the run has gone is in the run's
         // session a while, as the terminal's hang-up reaches it.
         l.preload += ":" + built_file("libfailing_calls.so");
         l.environment.push_back("TEST_SKIN_OPEN_NAMED=1");
         l.environment.push_back("TEST_SKIN_SLOW_SETSID_MS=500");
      }
      Running run = start_program(l);
      ASSERT_TRUE(appears(creating));
      ASSERT_TRUE(disk.freeze());
      ASSERT_TRUE(in_key_mode(run));
      sleep_ms(600 + 100 * (i / 2));
      kill(run.pid, SIGTERM);
      sleep_ms(300 * (i / 2));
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

// As the first process of a PID namespace (a container's init), on a file
// system that needs a named temporary file: SIGTERM while a frozen file
// system holds the create cannot be followed by a process that removes the
// file once the create is let go, as every process of the namespace ends
// with the first; the end says so in its line, naming the file, and the
// process, which no signal kills there, exits with 128 + 15. The earlier
// file stays.
TEST_F(EndDuringSaveTest, AsAPidNamespacesFirstProcessTheEndSaysWhatItCannotRemove)
{
   if (const std::string why = pid_namespace_refusal(); !why.empty())
      CANNOT_RUN_HERE("no PID namespace of the test's own can be made here: " << why);
   LoopFileSystem disk;
   if (!disk.mounted())
      CANNOT_RUN_HERE("no loop-mounted file system can be made here: " << disk.why_not());
   ScratchDir marks;
   std::ofstream(disk.file("test_skin.bmp")) << earlier;
   // The run's lines go to a disk that is not frozen: its own work there
   // is what is held.
   Launch l = launch(Stdin::pty, marks.path());
   l.command = {"sh", "-c", "cd \"$0\" && exec unshare --pid --fork --mount-proc \"$1\"", disk.path(),
                program_path()};
   l.preload = built_file("libslow_open.so");
   const std::string creating = marks.file("creating");
   // The create is held long enough for the file system to be frozen
   // before it reaches it, however long the freeze's own flush takes.
   // LeakSanitizer cannot stop the world to look for leaks in a PID
   // namespace's first process.
   l.environment = {"TEST_SKIN_OPEN_MARK=" + creating, "TEST_SKIN_OPEN_MS=2000", "TEST_SKIN_OPEN_NAMED=1",
                    sanitizer_options("ASAN_OPTIONS", "detect_leaks=0")};
   Running run = start_program(l);
   ASSERT_TRUE(appears(creating));
   ASSERT_TRUE(disk.freeze());
   ASSERT_TRUE(in_key_mode(run));
   sleep_ms(2200);
   // The program is unshare's child, the namespace's first process.
   pid_t first = -1;
   ASSERT_TRUE(wait_until([&] {
      std::ifstream children("/proc/" + std::to_string(run.pid) + "/task/" + std::to_string(run.pid) +
                             "/children");
      return bool(children >> first);
   }));
   kill(first, SIGTERM);
   sleep_ms(300);
   ASSERT_TRUE(disk.thaw());
   const int status = wait_program(&run, 30);
   ASSERT_NE(status, -1) << "the run hung";
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
   std::string left;
   for (const std::string &name : disk.entries())
      if (name != "test_skin.bmp")
         left = name;
   ASSERT_FALSE(left.empty()) << "no temporary file was made; the run said: " << err(run);
   EXPECT_EQ(err(run), shutdown_line(SIGTERM) + "test_skin: " + disk.file(left).substr(disk.path().size() + 1) +
                           " may be left behind: no process outlives this one, the first of its PID "
                           "namespace, to remove it once the file system lets its create finish\n");
   EXPECT_EQ(read_file(disk.file("test_skin.bmp")), earlier);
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
   for (const auto &c : cases)
      for (bool named : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (named ? ", made with a name" : ", made without one"));
      ScratchDir here, marks;
      std::ofstream(here.file("test_skin.bmp")) << earlier;
      Launch l = launch(Stdin::pty, here.path());
      l.preload = built_file("libslow_open.so");
      const std::string creating = marks.file("creating");
      l.environment = {"TEST_SKIN_OPEN_MARK=" + creating, "TEST_SKIN_OPEN_MS=3000",
                       let_crash_signals_through()};
      if (c.after)
         l.environment.push_back("TEST_SKIN_OPEN_AFTER=1");
      if (named)
         l.environment.push_back("TEST_SKIN_OPEN_NAMED=1");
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

// SIGKILL at any moment of a save held in its flush to disk: nothing of
// the save is left under a name, since the new file has none until the
// instant before its rename; the earlier file is there, or the new one
// whole.
TEST_F(EndDuringSaveTest, ASigkillAtAnyMomentOfTheSaveLeavesNothingNamed)
{
   const std::vector<uint8_t> bytes = expected_file();
   const std::string whole(bytes.begin(), bytes.end());
   for (int i = 0; i < 20; i++) {
      SCOPED_TRACE("run " + std::to_string(i));
      ScratchDir here, marks;
      std::ofstream(here.file("test_skin.bmp")) << earlier;
      Launch l = launch(Stdin::held_pipe, here.path());
      l.preload = built_file("libslow_fsync.so");
      const std::string flushing = marks.file("flushing");
      l.environment = {"TEST_SKIN_FSYNC_MARK=" + flushing, "TEST_SKIN_FSYNC_MS=300"};
      Running run = start_program(l);
      ASSERT_TRUE(appears(flushing));
      // Moments spread over the file's flush, the rename and the
      // directory's flush.
      sleep_ms(i * 37 % 700);
      kill(run.pid, SIGKILL);
      const int status = wait_program(&run, 30);
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(here.entries(), std::vector<std::string>{"test_skin.bmp"});
      const std::string left = read_file(here.file("test_skin.bmp"));
      EXPECT_TRUE(left == earlier || left == whole) << left.size() << " bytes";
   }
}

// The command that runs the program, with a library preloaded into it
// alone, as the first process of a PID namespace of its own, with its own
// /proc, as a container's entrypoint is. The sanitizers' runtime is told to
// let the library come first.
std::vector<std::string> as_first_process(const std::string &preload)
{
   return {"unshare", "--pid", "--fork", "--mount-proc", "env", "LD_PRELOAD=" + preload_list(preload),
           sanitizer_options("ASAN_OPTIONS", "verify_asan_link_order=0"), program_path()};
}

// The program's own process, the child of unshare that runs it.
pid_t first_process(pid_t unshare)
{
   pid_t child = -1;
   wait_until([&] {
      std::ifstream in("/proc/" + std::to_string(unshare) + "/task/" + std::to_string(unshare) +
                       "/children");
      return bool(in >> child);
   });
   return child;
}



// As a container's first process, whose end ends every other process of
// its namespace: a frozen create and an end leave nothing named once the
// file system thaws, as the file has no name to leave.
TEST_F(EndDuringSaveTest, AsAContainersFirstProcessAFrozenCreateLeavesNothingNamed)
{
   if (const std::string why = pid_namespace_refusal(); !why.empty())
      CANNOT_RUN_HERE("no PID namespace of the test's own can be made here: " << why);
   for (int i = 0; i < 4; i++) {
      SCOPED_TRACE("run " + std::to_string(i));
      LoopFileSystem disk;
      if (!disk.mounted())
         CANNOT_RUN_HERE("no loop-mounted file system can be made here: " << disk.why_not());
      ScratchDir marks;
      std::ofstream(disk.file("test_skin.bmp")) << earlier;
      Launch l = launch(Stdin::held_pipe, disk.path());
      l.command = as_first_process(built_file("libslow_open.so"));
      const std::string creating = marks.file("creating");
      l.environment = {"TEST_SKIN_OPEN_MARK=" + creating, "TEST_SKIN_OPEN_MS=500"};
      Running run = start_program(l);
      ASSERT_TRUE(appears(creating));
      ASSERT_TRUE(disk.freeze());
      const pid_t program = first_process(run.pid);
      ASSERT_GT(program, 0);
      sleep_ms(600 + 100 * i);
      kill(program, SIGTERM);
      sleep_ms(300 * i);
      ASSERT_TRUE(disk.thaw());
      const int status = wait_program(&run, 30);
      ASSERT_NE(status, -1) << "the run hung";
      EXPECT_EQ(err(run), shutdown_line(SIGTERM));
      sleep_ms(200);
      EXPECT_EQ(disk.entries(), std::vector<std::string>{"test_skin.bmp"});
      EXPECT_EQ(read_file(disk.file("test_skin.bmp")), earlier);
   }
}

// Earlier runs' temporary files, under the names a process of the same
// number would have chosen (a container's first process is always 1), and
// more of them than a run tries names, never make a save fail, whether
// the file is made with a name or not.
TEST_F(EndDuringSaveTest, EarlierRunsLeftoversNeverMakeASaveFail)
{
   if (const std::string why = pid_namespace_refusal(); !why.empty())
      CANNOT_RUN_HERE("no PID namespace of the test's own can be made here: " << why);
   for (bool named : {false, true}) {
      SCOPED_TRACE(named ? "made with a name" : "made without one");
      ScratchDir here;
      std::vector<std::string> leftovers;
      for (int attempt = 0; attempt < 150; attempt++)
         leftovers.push_back(".test_skin.bmp.1." + std::to_string(attempt) + ".tmp");
      for (const std::string &name : leftovers)
         std::ofstream(here.file(name)) << "an earlier run's";
      Launch l = launch(Stdin::dev_null, here.path());
      l.command = as_first_process(built_file("libslow_open.so"));
      if (named)
         l.environment = {"TEST_SKIN_OPEN_NAMED=1"};
      Running run = start_program(l);
      const int status = wait_program(&run, 30);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0) << err(run);
      EXPECT_EQ(err(run), "");
      const std::vector<uint8_t> bytes = expected_file();
      EXPECT_TRUE(read_file(here.file("test_skin.bmp")) == std::string(bytes.begin(), bytes.end()));
      EXPECT_EQ(here.entries().size(), leftovers.size() + 1);
   }
}

// Where the file is made with a name and the process that would remove it
// after the end cannot be made (no descriptor for its pipe), the end says
// which file may be left, rather than leaving it silently.
TEST_F(EndDuringSaveTest, AFileThatMayBeLeftIsNamedInTheEndsLine)
{
   LoopFileSystem disk;
   if (!disk.mounted())
      CANNOT_RUN_HERE("no loop-mounted file system can be made here: " << disk.why_not());
   ScratchDir marks;
   std::ofstream(disk.file("test_skin.bmp")) << earlier;
   Launch l = launch(Stdin::pty, disk.path());
   l.preload = built_file("libslow_open.so") + ":" + built_file("libfailing_calls.so");
   const std::string creating = marks.file("creating");
   l.environment = {"TEST_SKIN_OPEN_MARK=" + creating, "TEST_SKIN_OPEN_MS=500",
                    "TEST_SKIN_OPEN_NAMED=1", "TEST_SKIN_FAIL_PIPE=1"};
   Running run = start_program(l);
   ASSERT_TRUE(appears(creating));
   ASSERT_TRUE(disk.freeze());
   ASSERT_TRUE(in_key_mode(run));
   sleep_ms(700);
   kill(run.pid, SIGTERM);
   // The run's standard error is a file on the frozen disk too.
   sleep_ms(300);
   ASSERT_TRUE(disk.thaw());
   const int status = wait_program(&run, 30);
   ASSERT_TRUE(WIFSIGNALED(status)) << status;
   const std::string said = err(run);
   const std::string first = shutdown_line(SIGTERM) + "test_skin: .test_skin.bmp.";
   EXPECT_EQ(said.rfind(first, 0), 0u) << said;
   const std::string last = ".tmp may be left behind: no process could be started to remove it "
                            "once the file system lets its create finish\n";
   ASSERT_GT(said.size(), last.size());
   EXPECT_EQ(said.substr(said.size() - last.size()), last) << said;
   EXPECT_EQ(read_file(disk.file("test_skin.bmp")), earlier);
}

}  // namespace
