// The threads' stacks under a large stack limit, in a real run: no thread,
// the library's among them, gets a stack as large as the limit, as glibc
// would give it by default; each has the fixed size it was given.
#include "support/program_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

using ThreadStackTest = ProgramTest;

// The sizes of the process's private anonymous writable mappings, where
// thread stacks are.
std::vector<unsigned long> anonymous_mappings(pid_t pid)
{
   std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
   std::vector<unsigned long> sizes;
   std::string line;
   while (std::getline(maps, line)) {
      std::istringstream fields(line);
      std::string range, permissions, offset, device, inode, path;
      fields >> range >> permissions >> offset >> device >> inode >> path;
      if (permissions != "rw-p" || !path.empty())
         continue;
      const unsigned long start = std::stoul(range.substr(0, range.find('-')), nullptr, 16);
      const unsigned long end = std::stoul(range.substr(range.find('-') + 1), nullptr, 16);
      sizes.push_back(end - start);
   }
   return sizes;
}

TEST_F(ThreadStackTest, NoThreadTakesAStackAsLargeAsTheLimit)
{
   // An odd size, which nothing else in the process would map.
   const long limit = 777L * 1024 * 1024;
   Launch l = launch(Stdin::held_pipe);
   l.stack_limit = limit;
   Running run = start_program(l);
   ASSERT_TRUE(appears(bmp_path()));
   sleep_ms(300);  // the window's keyboard, and its thread, set up
   int threads = 0;
   {
      std::ifstream status("/proc/" + std::to_string(run.pid) + "/status");
      std::string line;
      while (std::getline(status, line))
         if (line.rfind("Threads:", 0) == 0)
            threads = std::stoi(line.substr(8));
   }
   EXPECT_GE(threads, 3) << "the program, its signal thread and the library's";
   // A thread given the limit's stack maps that much, a page or so more.
   const unsigned long limit_size = static_cast<unsigned long>(limit);
   for (unsigned long size : anonymous_mappings(run.pid))
      EXPECT_FALSE(size >= limit_size && size <= limit_size + 64 * 1024)
          << "a mapping of " << size << " bytes, the size of the limit";
   close(run.input_fd);
   run.input_fd = -1;
   const int status = wait_program(&run);
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 0);
   EXPECT_TRUE(holds_exact_file(dir));
}

}  // namespace
