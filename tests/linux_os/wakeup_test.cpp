// What the wakeup keeps of what is posted: the first failure posted in full,
// never one of status 0; each case in a child process of its own, as the
// posts are the process's.
#include "linux_os/wakeup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Runs check() in a child and reports whether it returned true.
bool in_child(bool (*check)())
{
   const pid_t child = fork();
   if (child == 0) {
      open_wakeup();
      _exit(check() ? 0 : 1);
   }
   int status = -1;
   waitpid(child, &status, 0);
   return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(PostFailure, TheFirstFailureIsKept)
{
   EXPECT_TRUE(in_child([] {
      post_failure("first\n", 4);
      post_failure("second\n", 3);
      int status = 0;
      const char *line = posted_failure(&status);
      return end_posted() && line && strcmp(line, "first\n") == 0 && status == 4;
   }));
}

TEST(PostFailure, AStatusOfZeroIsRefused)
{
   EXPECT_TRUE(in_child([] {
      post_failure("a failure that would read as success\n", 0);
      int status = -1;
      return !end_posted() && posted_failure(&status) == nullptr && status == 0;
   }));
}

// Posts from many threads at once never wait for one another, and the one
// kept is whole: its line is the one its status belongs to.
TEST(PostFailure, PostsAtOnceKeepOneWholeFailure)
{
   EXPECT_TRUE(in_child([] {
      std::vector<std::thread> posters;
      for (int i = 1; i <= 16; i++)
         posters.emplace_back([i] {
            const std::string line = "failure " + std::to_string(i) + "\n";
            post_failure(line.c_str(), i);
         });
      for (std::thread &t : posters)
         t.join();
      int status = 0;
      const char *line = posted_failure(&status);
      return line && status >= 1 && status <= 16 &&
             std::string(line) == "failure " + std::to_string(status) + "\n";
   }));
}

}  // namespace
