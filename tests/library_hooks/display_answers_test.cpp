// The display's answers as its connection's reads note them: recv() and
// recvmsg() answered by the program (linked into this test, as into the
// program), over a socket pair of the test's own.
#include "linux_os/answers.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class DisplayAnswers : public testing::Test {
protected:
   void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
   void TearDown() override
   {
      close(fds[0]);
      close(fds[1]);
   }
   int fds[2];
};

// A read that brings bytes is an answer, noted then, and the bytes are the
// ones sent; by either call.
TEST_F(DisplayAnswers, AReadThatBringsBytesIsNotedAndPassedOn)
{
   for (bool message : {false, true}) {
      SCOPED_TRACE(message ? "recvmsg" : "recv");
      ASSERT_EQ(write(fds[1], "reply", 5), 5);
      const int64_t before = monotonic_now();
      char got[16] = {};
      ssize_t n;
      if (message) {
         struct iovec part = {got, sizeof got};
         struct msghdr header = {};
         header.msg_iov = &part;
         header.msg_iovlen = 1;
         n = recvmsg(fds[0], &header, 0);
      } else {
         n = recv(fds[0], got, sizeof got, 0);
      }
      EXPECT_EQ(std::string(got, size_t(n > 0 ? n : 0)), "reply");
      EXPECT_GE(last_answer(), before);
   }
}

// A read that brings nothing (the other end closed, or nothing waiting)
// is no answer.
TEST_F(DisplayAnswers, AReadThatBringsNothingIsNoAnswer)
{
   const int64_t before = last_answer();
   char got[16];
   EXPECT_EQ(recv(fds[0], got, sizeof got, MSG_DONTWAIT), -1);
   close(fds[1]);
   fds[1] = -1;
   EXPECT_EQ(recv(fds[0], got, sizeof got, 0), 0);
   EXPECT_EQ(last_answer(), before);
}

}  // namespace
