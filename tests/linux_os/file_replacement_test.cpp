// Replacing a file: its outcomes, and the order of the system calls that
// make it safe, seen by interposing on them in this test binary.
#include "linux_os/file_replacement.h"
#include "support/cannot_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <thread>
#include <vector>

// The file system calls replace_file makes, as it makes them, while
// recording is on; a failure to inject into fsync, a call to interrupt
// once (by a signal, as EINTR reports), and a create held in the file
// system for a while (see create_late).
namespace calls {
bool recording = false;
int fail_fsync_with = 0;
// A file system that will not set permission bits (bindfs --chmod-deny,
// a FUSE FAT): fchmod fails with this errno.
int fail_fchmod_with = 0;
// While set, a flush of a directory waits.
std::atomic<bool> hold_directory_flush{false};
// The file system cannot make a file without a name (O_TMPFILE), as some
// network and FAT file systems cannot.
bool refuse_unnamed = false;
std::string interrupt_once;
std::vector<std::string> log;
long create_late_ms = 0;
char create_late_mark[4096];
std::atomic<bool> create_late_begun{false};

// Whether this call of name is the one to interrupt.
bool interrupted(const char *name)
{
   if (interrupt_once != name)
      return false;
   interrupt_once.clear();
   return true;
}

template <typename F>
F real(const char *name)
{
   return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void note(const std::string &call)
{
   if (recording)
      log.push_back(call);
}

bool is_temporary(const char *path)
{
   const size_t n = strlen(path);
   return n > 4 && strcmp(path + n - 4, ".tmp") == 0;
}

// A create that the file system holds for create_late_ms and then makes, as
// a frozen file system does once it thaws, even when the process has been
// told to end meanwhile: made by a process that shares this one's file
// table, so that the file's descriptor is this process's, and that lives on
// when this process ends. It marks the file made by creating
// create_late_mark.
int create_late(const char *path, int flags, mode_t mode)
{
   create_late_begun = true;
   const long pid = syscall(SYS_clone, CLONE_FILES | SIGCHLD, 0, 0, 0, 0);
   if (pid == 0) {
      const struct timespec held = {create_late_ms / 1000, create_late_ms % 1000 * 1000000};
      syscall(SYS_nanosleep, &held, nullptr);
      const long fd = syscall(SYS_openat, AT_FDCWD, path, flags, mode);
      const long mark = syscall(SYS_openat, AT_FDCWD, create_late_mark, O_WRONLY | O_CREAT, 0644);
      syscall(SYS_close, mark);
      syscall(SYS_exit, fd < 0 ? 255 : fd);
   }
   int status = 0;
   if (pid < 0 || waitpid(static_cast<pid_t>(pid), &status, 0) < 0 || WEXITSTATUS(status) == 255)
      return -1;
   return WEXITSTATUS(status);
}
}  // namespace calls

extern "C" {

int open(const char *path, int flags, ...)
{
   va_list args;
   va_start(args, flags);
   const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
   const mode_t mode = (flags & O_CREAT) || unnamed ? va_arg(args, mode_t) : 0;
   va_end(args);
   if (unnamed && calls::refuse_unnamed) {
      errno = EOPNOTSUPP;
      return -1;
   }
   if (calls::create_late_ms && (calls::is_temporary(path) || unnamed))
      return calls::create_late(path, flags, mode);
   const int fd = calls::real<int (*)(const char *, int, ...)>("open")(path, flags, mode);
   calls::note("open " + std::string(path) + " -> " + std::to_string(fd));
   return fd;
}

ssize_t write(int fd, const void *data, size_t size)
{
   if (calls::interrupted("write")) {
      errno = EINTR;
      return -1;
   }
   const ssize_t n = calls::real<ssize_t (*)(int, const void *, size_t)>("write")(fd, data, size);
   calls::note("write " + std::to_string(fd) + " " + std::to_string(n));
   return n;
}

int fsync(int fd)
{
   struct stat st;
   while (calls::hold_directory_flush && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
      usleep(1000);
   calls::note("fsync " + std::to_string(fd));
   if (calls::fail_fsync_with) {
      errno = calls::fail_fsync_with;
      return -1;
   }
   if (calls::interrupted("fsync")) {
      errno = EINTR;
      return -1;
   }
   return calls::real<int (*)(int)>("fsync")(fd);
}

int close(int fd)
{
   calls::note("close " + std::to_string(fd));
   const int result = calls::real<int (*)(int)>("close")(fd);
   // Linux releases the descriptor even when close is interrupted.
   if (result == 0 && calls::interrupted("close")) {
      errno = EINTR;
      return -1;
   }
   return result;
}

int linkat(int from_dir, const char *from, int to_dir, const char *to, int flags)
{
   calls::note("linkat " + std::string(from) + " " + std::string(to));
   return calls::real<int (*)(int, const char *, int, const char *, int)>("linkat")(from_dir, from,
                                                                                 to_dir, to, flags);
}

int fchmod(int fd, mode_t mode)
{
   if (calls::fail_fchmod_with) {
      errno = calls::fail_fchmod_with;
      return -1;
   }
   return calls::real<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int rename(const char *from, const char *to)
{
   calls::note("rename " + std::string(from) + " " + std::string(to));
   return calls::real<int (*)(const char *, const char *)>("rename")(from, to);
}

}  // extern "C"

namespace {

bool never() { return false; }
bool always() { return true; }

// Each test works in a directory of its own.
class ReplaceFileTest : public testing::Test {
protected:
   void SetUp() override
   {
      char name[] = "/tmp/replace_file_test.XXXXXX";
      ASSERT_NE(mkdtemp(name), nullptr);
      dir = name;
      path = dir + "/test_skin.bmp";
   }
   void TearDown() override
   {
      std::string command = "rm -rf '" + dir + "'";
      ASSERT_EQ(system(command.c_str()), 0);
   }

   void write_old_file() { std::ofstream(path, std::ios::binary) << old_content; }

   std::string read(const std::string &name) const
   {
      std::ifstream in(name, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
   }

   std::vector<std::string> entries() const
   {
      std::vector<std::string> names;
      DIR *d = opendir(dir.c_str());
      while (dirent *e = readdir(d))
         if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
      closedir(d);
      return names;
   }

   std::string dir, path;
   const std::string old_content = "the earlier file";
   const std::string new_content = std::string(100000, 'n');
};

// A new file gets 0666 less the umask; a replaced file keeps its own bits,
// whatever the umask.
TEST_F(ReplaceFileTest, TheFileGetsPlainCreatePermissionsOrKeepsItsOwn)
{
   const struct {
      const char *name;
      int existing_mode;  // of an earlier file, or -1 for none
      mode_t mask;
      mode_t expected;
   } cases[] = {
       {"a new file, umask 022", -1, 022, 0644},
       {"a new file, umask 002", -1, 002, 0664},
       {"a new file, umask 077", -1, 077, 0600},
       {"a 0600 file, umask 022", 0600, 022, 0600},
       {"a 0640 file, umask 002", 0640, 002, 0640},
       {"a 0664 file, umask 077", 0664, 077, 0664},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      unlink(path.c_str());
      if (c.existing_mode >= 0) {
         write_old_file();
         ASSERT_EQ(chmod(path.c_str(), c.existing_mode), 0);
      }
      const mode_t old_mask = umask(c.mask);
      const int result = replace_file(path.c_str(), new_content.data(), new_content.size(), never);
      umask(old_mask);
      ASSERT_EQ(result, 0);
      EXPECT_EQ(read(path), new_content);
      EXPECT_EQ(entries(), std::vector<std::string>({"test_skin.bmp"}));
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.expected);
   }
}

// A file system that will not set permission bits fails no save: where the
// earlier file's bits are those the new file has anyway, or there is no
// earlier file, nothing is told; where they are not, the new file is saved
// all the same, and the refusal told, its errno.
TEST_F(ReplaceFileTest, AFileSystemThatRefusesToSetModesFailsNoSave)
{
   const struct {
      const char *name;
      int existing_mode;  // of an earlier file, or -1 for none
      int refusal;
      int told;
   } cases[] = {
       {"no earlier file", -1, EPERM, 0},
       {"an earlier file with the new file's bits", 0644, EPERM, 0},
       {"a private earlier file", 0600, EPERM, EPERM},
       {"a private earlier file, no such call", 0600, ENOSYS, ENOSYS},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      unlink(path.c_str());
      if (c.existing_mode >= 0) {
         write_old_file();
         ASSERT_EQ(chmod(path.c_str(), c.existing_mode), 0);
      }
      const mode_t old_mask = umask(022);
      calls::fail_fchmod_with = c.refusal;
      int unkept = -1;
      const int result = replace_file_with(path.c_str(), Content{new_content.data(), -1, new_content.size()},
                                           never, nullptr, nullptr, nullptr, &unkept);
      calls::fail_fchmod_with = 0;
      umask(old_mask);
      ASSERT_EQ(result, 0);
      EXPECT_EQ(unkept, c.told);
      EXPECT_EQ(read(path), new_content);
      EXPECT_EQ(entries(), std::vector<std::string>({"test_skin.bmp"}));
   }
}

// In a working directory removed under the run (which Linux lets a process
// keep), the save fails as the directory is gone, whether the file is made
// with a name or without.
TEST_F(ReplaceFileTest, InARemovedDirectoryTheDirectoryIsToldAsGone)
{
   for (bool named : {false, true}) {
      SCOPED_TRACE(named ? "made with a name" : "made without one");
      const std::string gone = dir + "/gone";
      ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
      char here[PATH_MAX];
      ASSERT_NE(getcwd(here, sizeof here), nullptr);
      ASSERT_EQ(chdir(gone.c_str()), 0);
      ASSERT_EQ(rmdir(gone.c_str()), 0);
      calls::refuse_unnamed = named;
      const int result = replace_file("test_skin.bmp", new_content.data(), new_content.size(), never);
      calls::refuse_unnamed = false;
      ASSERT_EQ(chdir(here), 0);
      EXPECT_EQ(result, ENOENT) << strerror(result);
   }
}

// The replaced file keeps its group; a user who may not give the new file
// that group gets a file whose group has no access, so another group never
// gains what the file's own group had.
TEST_F(ReplaceFileTest, TheFileKeepsItsGroupOrItsGroupLosesAccess)
{
   if (geteuid() != 0)
      CANNOT_RUN_HERE("setting another group needs root");
   const gid_t other_group = 12345;
   const uid_t nobody = 65534;
   ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
   const struct {
      const char *name;
      bool as_nobody;  // replace as a user outside the group
      gid_t group;
      mode_t expected;
   } cases[] = {
       {"replaced by root", false, other_group, 0664},
       {"replaced by a user outside the group", true, nobody, 0604},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      unlink(path.c_str());
      write_old_file();
      ASSERT_EQ(chown(path.c_str(), 0, other_group), 0);
      ASSERT_EQ(chmod(path.c_str(), 0664), 0);
      // A change of user applies to the whole process, so it runs in a child.
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
         if (c.as_nobody && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(100);
         _exit(replace_file(path.c_str(), new_content.data(), new_content.size(), never));
      }
      int status;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(read(path), new_content);
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_gid, c.group);
      EXPECT_EQ(st.st_mode & 07777, c.expected);
   }
}

TEST_F(ReplaceFileTest, CreatesAMissingFile)
{
   EXPECT_EQ(replace_file(path.c_str(), new_content.data(), new_content.size(), never), 0);
   EXPECT_EQ(read(path), new_content);
}

TEST_F(ReplaceFileTest, ADirectoryInTheWayIsReportedAndLeftAlone)
{
   ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
   EXPECT_EQ(replace_file(path.c_str(), new_content.data(), new_content.size(), never), EISDIR);
   struct stat st;
   ASSERT_EQ(stat(path.c_str(), &st), 0);
   EXPECT_TRUE(S_ISDIR(st.st_mode));
   EXPECT_EQ(entries(), std::vector<std::string>({"test_skin.bmp"}));
}

// Cancelled before the new file is written, or once it is written and
// before it takes the name: the earlier file stays, with no other beside
// it, whether the new file is made with a name or without.
TEST_F(ReplaceFileTest, CancellingKeepsTheEarlierFile)
{
   static int asked;
   for (bool named : {false, true})
      for (bool written : {false, true}) {
         SCOPED_TRACE(std::string(named ? "made with a name" : "made without one") +
                      (written ? ", cancelled once written" : ", cancelled at once"));
         write_old_file();
         asked = 0;
         bool (*cancelled)() = written ? [] { return ++asked > 1; } : always;
         calls::refuse_unnamed = named;
         EXPECT_EQ(replace_file(path.c_str(), new_content.data(), new_content.size(), cancelled), ECANCELED);
         calls::refuse_unnamed = false;
         EXPECT_EQ(read(path), old_content);
         EXPECT_EQ(entries(), std::vector<std::string>({"test_skin.bmp"}));
      }
}

TEST_F(ReplaceFileTest, AWriteCutShortByAFileSizeLimitKeepsTheEarlierFile)
{
   write_old_file();
   // The limit applies to the whole process, so the write runs in a child.
   const pid_t child = fork();
   ASSERT_GE(child, 0);
   if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      _exit(replace_file(path.c_str(), new_content.data(), new_content.size(), never));
   }
   int status;
   ASSERT_EQ(waitpid(child, &status, 0), child);
   ASSERT_TRUE(WIFEXITED(status));
   EXPECT_EQ(WEXITSTATUS(status), EFBIG);
   EXPECT_EQ(read(path), old_content);
   EXPECT_EQ(entries(), std::vector<std::string>({"test_skin.bmp"}));
}

// Content read from a descriptor (a memory file, as the run holds its
// encoded file in) gives the same file, read from the descriptor's start
// whatever its offset; one that ends before its size, or cannot be read,
// fails, the earlier file kept; a file-size limit cuts the copy short as
// it does a write.
TEST_F(ReplaceFileTest, ContentFromADescriptorGivesTheSameFileOrFails)
{
   const int held = memfd_create("content", MFD_CLOEXEC);
   ASSERT_GE(held, 0);
   ASSERT_EQ(write(held, new_content.data(), new_content.size()), ssize_t(new_content.size()));
   const int unreadable = open("/dev/null", O_WRONLY | O_CLOEXEC);
   const struct {
      const char *name;
      Content content;
      off_t limit;  // RLIMIT_FSIZE, or 0 for none
      int result;
   } cases[] = {
       {"the whole content", {nullptr, held, new_content.size()}, 0, 0},
       {"a descriptor that ends early", {nullptr, held, new_content.size() + 1}, 0, EIO},
       {"a descriptor that cannot be read", {nullptr, unreadable, new_content.size()}, 0, EBADF},
       {"a file-size limit", {nullptr, held, new_content.size()}, 4096, EFBIG},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      write_old_file();
      // A limit applies to the whole process, so each runs in a child.
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
         signal(SIGXFSZ, SIG_IGN);
         struct rlimit limit = {rlim_t(c.limit), rlim_t(c.limit)};
         if (c.limit)
            setrlimit(RLIMIT_FSIZE, &limit);
         _exit(replace_file_with(path.c_str(), c.content, never));
      }
      int status;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), c.result);
      EXPECT_EQ(read(path), c.result == 0 ? new_content : old_content);
      EXPECT_EQ(entries(), std::vector<std::string>({"test_skin.bmp"}));
   }
   close(held);
   close(unreadable);
}

// The whole new file is written and flushed to disk before it takes the
// name, and the directory is flushed after: a crash or power loss leaves the
// earlier file or the whole new one, and after a success, the new one.
TEST_F(ReplaceFileTest, TheNewFileReachesTheDiskBeforeItTakesTheName)
{
   for (bool unnamed : {true, false}) {
      SCOPED_TRACE(unnamed ? "made without a name" : "where it must be made with one");
      write_old_file();
      calls::refuse_unnamed = !unnamed;
      calls::log.clear();
      calls::recording = true;
      const int result = replace_file(path.c_str(), new_content.data(), new_content.size(), never);
      calls::recording = false;
      calls::refuse_unnamed = false;
      ASSERT_EQ(result, 0);

      // open DIR/ -> FD without a name, or open TEMP -> FD with one; writes
      // to FD adding up to the whole file; fsync FD; only then the link of
      // FD to TEMP, where it had no name; close FD; rename TEMP PATH; then
      // open DIR/ -> DFD, fsync DFD and close DFD: in that order and nothing
      // between.
      ASSERT_GE(calls::log.size(), 8u) << testing::PrintToString(calls::log);
      char opened_first[4096];
      int fd = -1;
      ASSERT_EQ(sscanf(calls::log[0].c_str(), "open %4095s -> %d", opened_first, &fd), 2)
          << calls::log[0];
      const std::string f = std::to_string(fd);
      size_t i = 1;
      long written = 0;
      for (; i < calls::log.size() && calls::log[i].rfind("write " + f + " ", 0) == 0; i++)
         written += atol(calls::log[i].c_str() + 7 + f.size());
      EXPECT_EQ(written, long(new_content.size()));
      ASSERT_EQ(calls::log[i], "fsync " + f);
      std::string temp = opened_first;
      if (unnamed) {
         EXPECT_EQ(temp, dir + "/");
         char from[4096], to[4096];
         ASSERT_EQ(sscanf(calls::log[i + 1].c_str(), "linkat %4095s %4095s", from, to), 2)
             << calls::log[i + 1];
         EXPECT_EQ(std::string(from), "/proc/self/fd/" + f);
         temp = to;
         i++;
      }
      EXPECT_EQ(temp.rfind(dir + "/.test_skin.bmp.", 0), 0u) << temp;
      ASSERT_GE(calls::log.size(), i + 6) << testing::PrintToString(calls::log);
      int dir_fd = -1;
      char opened[4096];
      ASSERT_EQ(sscanf(calls::log[i + 3].c_str(), "open %4095s -> %d", opened, &dir_fd), 2)
          << calls::log[i + 3];
      EXPECT_EQ(std::string(opened), dir + "/");
      const std::string d = std::to_string(dir_fd);
      const std::vector<std::string> rest(calls::log.begin() + i + 1, calls::log.end());
      EXPECT_EQ(rest, std::vector<std::string>({"close " + f, "rename " + temp + " " + path,
                                                calls::log[i + 3], "fsync " + d, "close " + d}));
      EXPECT_EQ(read(path), new_content);
      EXPECT_EQ(entries(), std::vector<std::string>({"test_skin.bmp"}));
   }
}

// A flush to disk that fails is a failure: the earlier file stays.
TEST_F(ReplaceFileTest, AFailedFlushIsReportedAndKeepsTheEarlierFile)
{
   write_old_file();
   calls::fail_fsync_with = EIO;
   const int result = replace_file(path.c_str(), new_content.data(), new_content.size(), never);
   calls::fail_fsync_with = 0;
   EXPECT_EQ(result, EIO);
   EXPECT_EQ(read(path), old_content);
   EXPECT_EQ(entries(), std::vector<std::string>({"test_skin.bmp"}));
}

// A write, flush or close interrupted by a signal is no failure: the file
// is replaced all the same, and no temporary file is left.
TEST_F(ReplaceFileTest, AnInterruptedCallIsNoFailure)
{
   for (const char *call : {"write", "fsync", "close"}) {
      SCOPED_TRACE(call);
      write_old_file();
      calls::interrupt_once = call;
      const int result = replace_file(path.c_str(), new_content.data(), new_content.size(), never);
      EXPECT_TRUE(calls::interrupt_once.empty()) << "the call was not made";
      calls::interrupt_once.clear();
      EXPECT_EQ(result, 0) << strerror(result);
      EXPECT_EQ(read(path), new_content);
      EXPECT_EQ(entries(), std::vector<std::string>({"test_skin.bmp"}));
   }
}

// Replacing in a thread of its own gives the same result to finish.
TEST_F(ReplaceFileTest, AReplacementInItsOwnThreadEndsTheSame)
{
   static int told = 0;
   void (*tell)(int) = [](int error) { told = error; };
   write_old_file();
   Replacement r;
   start_replacement(&r, path.c_str(), Content{new_content.data(), -1, new_content.size()}, never, tell);
   EXPECT_EQ(finish_replacement(&r), 0);
   EXPECT_EQ(read(path), new_content);
   EXPECT_EQ(told, 0) << "a good save was told as a failure";

   const std::string dir_path = dir + "/in_the_way";
   ASSERT_EQ(mkdir(dir_path.c_str(), 0755), 0);
   start_replacement(&r, dir_path.c_str(), Content{new_content.data(), -1, new_content.size()}, never, tell);
   EXPECT_EQ(finish_replacement(&r), EISDIR);
   EXPECT_EQ(told, EISDIR) << "the failure was not told";

   // A cancelled save is the end of the run, not a failure to tell.
   told = 0;
   start_replacement(&r, path.c_str(), Content{new_content.data(), -1, new_content.size()}, always, tell);
   EXPECT_EQ(finish_replacement(&r), ECANCELED);
   EXPECT_EQ(told, 0);
}

// The wait for the file's place ends once path holds the new file, while
// its directory is still being flushed; and at once when the replacement
// fails before it has a file to place.
TEST_F(ReplaceFileTest, TheFilesPlaceIsKnownBeforeItsDirectoryIsFlushed)
{
   write_old_file();
   calls::hold_directory_flush = true;
   Replacement r;
   start_replacement(&r, path.c_str(), Content{new_content.data(), -1, new_content.size()}, never,
                     nullptr);
   EXPECT_EQ(await_placement(&r), 0);
   EXPECT_EQ(read(path), new_content);
   calls::hold_directory_flush = false;
   EXPECT_EQ(finish_replacement(&r), 0);

   const std::string in_the_way = dir + "/a directory";
   ASSERT_EQ(mkdir(in_the_way.c_str(), 0755), 0);
   start_replacement(&r, in_the_way.c_str(), Content{new_content.data(), -1, new_content.size()},
                     never, nullptr);
   EXPECT_EQ(await_placement(&r), EISDIR);
   EXPECT_EQ(finish_replacement(&r), EISDIR);
}

// An end of the process from another thread, while a replacement is under
// way, removes its new file, and the earlier file stays.
TEST_F(ReplaceFileTest, AnEndWhileReplacingLeavesTheEarlierFileAndNoOther)
{
   write_old_file();
   // The replacement and the end run in a child: the end keeps the lock.
   const pid_t child = fork();
   ASSERT_GE(child, 0);
   if (child == 0) {
      static std::atomic<int> stage{0};
      // Holds the replacement after its file was made until the end is done.
      bool (*held)() = [] {
         if (stage == 0)
            stage = 1;
         while (stage == 1)
            usleep(1000);
         return false;
      };
      Replacement r;
      start_replacement(&r, path.c_str(), Content{new_content.data(), -1, new_content.size()}, held, nullptr);
      while (stage != 1)
         usleep(1000);
      remove_unfinished_file();
      stage = 2;
      _exit(finish_replacement(&r) == 0 ? 1 : 0);
   }
   int status;
   ASSERT_EQ(waitpid(child, &status, 0), child);
   ASSERT_TRUE(WIFEXITED(status));
   EXPECT_EQ(WEXITSTATUS(status), 0) << "the replacement claimed success";
   EXPECT_EQ(read(path), old_content);
   EXPECT_EQ(entries(), std::vector<std::string>({"test_skin.bmp"}));
}

// An end while another thread's create of the new file is held in the file
// system, which makes the file only after the process has been told to end
// (as a frozen file system does once it thaws): the file is removed once the
// process has gone, and the earlier file stays.
TEST_F(ReplaceFileTest, AFileMadeAfterTheEndIsRemovedOnceTheProcessHasGone)
{
   // Where the file system cannot make the file without a name, so that its
   // held create makes a name.
   calls::refuse_unnamed = true;
   write_old_file();
   const std::string made = dir + ".made";
   const pid_t child = fork();
   ASSERT_GE(child, 0);
   if (child == 0) {
      calls::create_late_ms = 300;
      snprintf(calls::create_late_mark, sizeof calls::create_late_mark, "%s", made.c_str());
      Replacement r;
      start_replacement(&r, path.c_str(), Content{new_content.data(), -1, new_content.size()}, never, nullptr);
      while (!calls::create_late_begun)
         usleep(1000);
      remove_unfinished_file();
      _exit(0);
   }
   int status;
   ASSERT_EQ(waitpid(child, &status, 0), child);
   ASSERT_TRUE(WIFEXITED(status));
   const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
   while (access(made.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < limit)
      usleep(1000);
   ASSERT_EQ(access(made.c_str(), F_OK), 0) << "the held create never made the file";
   unlink(made.c_str());
   while (entries().size() > 1 && std::chrono::steady_clock::now() < limit)
      usleep(1000);
   calls::refuse_unnamed = false;
   EXPECT_EQ(entries(), std::vector<std::string>({"test_skin.bmp"}));
   EXPECT_EQ(read(path), old_content);
}

}  // namespace
