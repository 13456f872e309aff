// The X driver's shared memory: the program's answers to the library's
// shmget() and shmat(), linked into this test as into the program, and
// whole runs that end every way, each counted in an IPC namespace of this
// test's own.
#include "library_hooks/library_hooks.h"

#include "support/harness.h"
#include "support/cannot_run.h"
#include "support/program_fixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The screen's memory kept private for as long as this lives.
struct KeptPrivate {
   KeptPrivate() { keep_x_screen_memory_private(true); }
   ~KeptPrivate() { keep_x_screen_memory_private(false); }
};


struct shmid_ds status_of(int shmid)
{
   struct shmid_ds ds = {};
   shmctl(shmid, IPC_STAT, &ds);
   return ds;
}

bool marked_for_removal(int shmid)
{
   return status_of(shmid).shm_perm.mode & SHM_DEST;
}

TEST(ScreenMemory, OnlyTheDriversSegmentWhileTheModeIsSetIsMadePrivate)
{
   const struct {
      const char *name;
      bool wanted;  // while screen memory is wanted
      key_t key;
      int flags;
      int mode;      // that the segment gets
      bool noted;    // as the screen's
   } cases[] = {
       {"the driver's, while the mode is set", true, IPC_PRIVATE, IPC_CREAT | 0777, 0600, true},
       {"the driver's, at any other time", false, IPC_PRIVATE, IPC_CREAT | 0777, 0777, false},
       {"another mode, while the mode is set", true, IPC_PRIVATE, IPC_CREAT | 0640, 0640, false},
       {"a named key, while the mode is set", true, 0x7e57, IPC_CREAT | 0777, 0777, false},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      note_x_screen_memory(-1);
      int shmid;
      if (c.wanted) {
         const KeptPrivate private_memory;
         shmid = shmget(c.key, 4096, c.flags);
      } else {
         shmid = shmget(c.key, 4096, c.flags);
      }
      ASSERT_GE(shmid, 0) << strerror(errno);
      EXPECT_EQ(status_of(shmid).shm_perm.mode & 0777, c.mode);
      EXPECT_EQ(x_screen_memory() == shmid, c.noted);
      shmctl(shmid, IPC_RMID, nullptr);
   }
   note_x_screen_memory(-1);
}

bool exists(int shmid)
{
   struct shmid_ds ds;
   return shmctl(shmid, IPC_STAT, &ds) == 0;
}

// An end in the instant after the segment's creation, before its id was
// noted: while screen memory is wanted, the end removes every segment of
// this process's that nothing has attached, and no other.
TEST(ScreenMemory, AnEndWhileTheModeIsSetRemovesUnattachedSegments)
{
   note_x_screen_memory(-1);
   const int outside = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
   {
      const KeptPrivate private_memory;
      const int unattached = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
      const int attached = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
      ASSERT_GE(unattached, 0);
      ASSERT_GE(attached, 0);
      void *at = shmat(attached, nullptr, 0);
      ASSERT_NE(at, reinterpret_cast<void *>(-1));
      remove_x_screen_memory();
      EXPECT_FALSE(exists(unattached)) << "an unattached segment was left";
      EXPECT_TRUE(exists(attached));
      EXPECT_FALSE(exists(outside)) << "the one made before the mode set is this process's too";
      shmdt(at);
      shmctl(attached, IPC_RMID, nullptr);
   }
   const int after = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
   remove_x_screen_memory();
   EXPECT_TRUE(exists(after)) << "removed while no screen memory was wanted";
   shmctl(after, IPC_RMID, nullptr);
}

// Marked for removal once this process has attached it, the screen's
// segment can still be attached by the X server, and stays while used.
TEST(ScreenMemory, TheScreensSegmentIsMarkedForRemovalOnceAttached)
{
   Xvfb server;
   ASSERT_FALSE(server.display().empty());
   Display *display = XOpenDisplay(server.display().c_str());
   ASSERT_NE(display, nullptr);
   for (bool screens : {true, false}) {
      SCOPED_TRACE(screens ? "the screen's segment" : "another segment");
      XShmSegmentInfo info = {};
      {
         const KeptPrivate private_memory;
         info.shmid = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0777);
      }
      ASSERT_GE(info.shmid, 0);
      if (!screens)
         note_x_screen_memory(-1);
      info.shmaddr = static_cast<char *>(shmat(info.shmid, nullptr, 0));
      ASSERT_NE(info.shmaddr, reinterpret_cast<char *>(-1));
      EXPECT_EQ(marked_for_removal(info.shmid), screens);
      info.readOnly = True;
      ASSERT_TRUE(XShmAttach(display, &info));
      XSync(display, False);
      EXPECT_EQ(status_of(info.shmid).shm_nattch, 2u) << "this process and the X server";
      XShmDetach(display, &info);
      XSync(display, False);
      shmdt(info.shmaddr);
      shmctl(info.shmid, IPC_RMID, nullptr);
   }
   XCloseDisplay(display);
}

// The segments of the IPC namespace, as the kernel lists them: their ids,
// modes and creators.
struct Segment {
   int shmid;
   unsigned mode;
   pid_t creator;
};
std::vector<Segment> segments()
{
   std::ifstream list("/proc/sysvipc/shm");
   std::string line;
   std::getline(list, line);  // the heading
   std::vector<Segment> found;
   while (std::getline(list, line)) {
      std::istringstream fields(line);
      long key, shmid, size;
      std::string perms;
      pid_t creator;
      if (fields >> key >> shmid >> perms >> size >> creator)
         found.push_back({int(shmid), unsigned(std::stoul(perms, nullptr, 8)), creator});
   }
   return found;
}

// However the run ends (a key, SIGKILL, a crash, the display lost, or a
// frozen display ended after its bound), its segment is its owner's alone
// while it waits and is gone once the run and the server let go.
TEST(ScreenMemory, NoRunLeavesItsSegmentBehind)
{
   if (unshare(CLONE_NEWIPC) != 0)
      CANNOT_RUN_HERE("no IPC namespace of its own can be made here: " << strerror(errno));
   const struct {
      const char *name;
      int sig;            // sent in the wait; 0: a key
      bool lose_display;  // the server killed instead
      bool freeze;        // the server frozen before the signal, thawed after the end
   } cases[] = {
       {"a key", 0, false, false},
       {"SIGKILL", SIGKILL, false, false},
       {"SIGSEGV", SIGSEGV, false, false},
       {"SIGABRT", SIGABRT, false, false},
       {"the display lost", 0, true, false},
       {"a frozen display and SIGTERM", SIGTERM, false, true},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      Xvfb server;
      ASSERT_FALSE(server.display().empty());
      ScratchDir here;
      Launch l;
      l.display = server.display();
      l.cwd = here.path();
      l.input = Stdin::pty;
      l.environment = {sanitizer_options("ASAN_OPTIONS", "handle_segv=0:handle_abort=0")};
      Running run = start_program(l);
      ASSERT_TRUE(in_key_mode(run));
      std::vector<Segment> made;
      for (const Segment &s : segments())
         if (s.creator == run.pid)
            made.push_back(s);
      ASSERT_EQ(made.size(), 1u) << "the driver drew through no shared memory";
      EXPECT_EQ(made[0].mode & 0777, 0600u) << "others may read or change the frame";
      EXPECT_TRUE(made[0].mode & SHM_DEST) << "not marked for removal while the run waits";

      if (c.lose_display)
         server.kill_now();
      if (c.freeze)
         server.freeze();
      if (c.sig) {
         kill(run.pid, c.sig);
      } else if (!c.lose_display) {
         ASSERT_EQ(write(run.input_fd, "k", 1), 1);
      }
      ASSERT_NE(wait_program(&run), -1) << "the run hung";
      if (c.freeze)
         server.thaw();
      EXPECT_TRUE(wait_until([] { return segments().empty(); }, 10))
          << segments().size() << " segments left";
   }
}

}  // namespace
