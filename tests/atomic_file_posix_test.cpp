/*
 * Runs replace_file on real files: a replacement, a first creation, a directory in the way, a
 * cancellation and a write stopped by a size limit. The fixture gives each test a fresh temporary
 * directory, and never or always serves as the callback that says whether to cancel. The tests
 * check the returned errno value and what is left at path; all but the creation test also list the
 * directory, where a leftover temporary file would show up.
 */
#include "atomic_file_posix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool never() { return false; }
bool always() { return true; }

// Each test works in a directory of its own.
class ReplaceFileTest : public testing::Test {
protected:
   void SetUp() override
   {
      // A writable array, because mkdtemp puts the name it chose over the XXXXXX in place.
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
   // Far longer than the 4096 bytes the size-limit test allows, so that write cannot finish there.
   const std::string new_content = std::string(100000, 'n');
};

TEST_F(ReplaceFileTest, ReplacesTheFileWithPlainCreatePermissions)
{
   write_old_file();
   // The mask is fixed so that the expected mode does not depend on who runs the test: 0666 less
   // 022 is 0644. A file left with the 0600 of a private temporary file would fail the check
   // below.
   const mode_t old_mask = umask(022);
   EXPECT_EQ(replace_file(path.c_str(), new_content.data(), new_content.size(), never), 0);
   umask(old_mask);

   EXPECT_EQ(read(path), new_content);
   EXPECT_EQ(entries(), std::vector<std::string>({"test_skin.bmp"}));
   struct stat st;
   ASSERT_EQ(stat(path.c_str(), &st), 0);
   EXPECT_EQ(st.st_mode & 0777, 0644u);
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

TEST_F(ReplaceFileTest, CancellingKeepsTheEarlierFile)
{
   write_old_file();
   EXPECT_EQ(replace_file(path.c_str(), new_content.data(), new_content.size(), always), ECANCELED);
   EXPECT_EQ(read(path), old_content);
   EXPECT_EQ(entries(), std::vector<std::string>({"test_skin.bmp"}));
}

TEST_F(ReplaceFileTest, AWriteCutShortByAFileSizeLimitKeepsTheEarlierFile)
{
   write_old_file();
   // The limit applies to the whole process, so the write runs in a child.
   const pid_t child = fork();
   ASSERT_GE(child, 0);
   if (child == 0) {
      // By default SIGXFSZ kills the process; ignored, it lets the write fail with EFBIG instead.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      // The errno value travels to the parent as the exit status, and _exit keeps the child from
      // running the test program's own exit handlers.
      _exit(replace_file(path.c_str(), new_content.data(), new_content.size(), never));
   }
   int status;
   ASSERT_EQ(waitpid(child, &status, 0), child);
   ASSERT_TRUE(WIFEXITED(status));
   EXPECT_EQ(WEXITSTATUS(status), EFBIG);
   EXPECT_EQ(read(path), old_content);
   EXPECT_EQ(entries(), std::vector<std::string>({"test_skin.bmp"}));
}

}  // namespace
