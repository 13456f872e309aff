// The library's search for the program's name where /proc is missing: its
// popen("ps -p PID") answered by the program (linked into this test, as into
// the program) as ps would answer it; every other popen() passed on.
#include "support/cannot_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string read_all(FILE *in)
{
   std::string text;
   char buffer[256];
   size_t n;
   while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
      text.append(buffer, n);
   return text;
}

std::string probe()
{
   return "ps -p " + std::to_string(getpid());
}

// Another command is the C library's own pipe.
TEST(ExecutableNameAnswers, AnyOtherCommandIsPassedOn)
{
   FILE *pipe = popen("echo passed on", "r");
   ASSERT_NE(pipe, nullptr);
   EXPECT_EQ(read_all(pipe), "passed on\n");
   EXPECT_EQ(pclose(pipe), 0);
}

// Without /proc (hidden in a mount namespace of a child's own), the probe
// is answered with ps's header and a line whose last column is the
// program's name, and closes as a pipe would.
TEST(ExecutableNameAnswers, WithoutProcTheProbeIsAnsweredAsPsWould)
{
   if (geteuid() != 0)
      CANNOT_RUN_HERE("/proc cannot be hidden in a mount namespace of the test's own: it needs root");
   const int cannot_hide = 2;
   int out[2];
   ASSERT_EQ(pipe(out), 0);
   const pid_t child = fork();
   if (child == 0) {
      // Where that cannot be done (in a chroot whose root directory is no
      // mount point), why, for the skip.
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
         const char *why = strerror(errno);
         write(out[1], why, strlen(why));
         _exit(cannot_hide);
      }
      FILE *answer = popen(probe().c_str(), "r");
      if (!answer)
         _exit(3);
      const std::string text = read_all(answer);
      const bool closed = pclose(answer) == 0;
      write(out[1], text.data(), text.size());
      _exit(closed ? 0 : 4);
   }
   close(out[1]);
   FILE *from_child = fdopen(out[0], "r");
   const std::string answered = read_all(from_child);
   fclose(from_child);
   int status;
   ASSERT_EQ(waitpid(child, &status, 0), child);
   ASSERT_TRUE(WIFEXITED(status));
   if (WEXITSTATUS(status) == cannot_hide)
      CANNOT_RUN_HERE("/proc cannot be hidden in a mount namespace of the test's own: " << answered);
   ASSERT_EQ(WEXITSTATUS(status), 0);
   const size_t line = answered.find('\n');
   ASSERT_NE(line, std::string::npos) << answered;
   EXPECT_NE(answered.substr(0, line).find("CMD"), std::string::npos) << answered;
   const std::string second = answered.substr(line + 1);
   EXPECT_EQ(second.substr(second.find_last_of(' ') + 1), std::string(program_invocation_short_name) + "\n");
}

}  // namespace
