// Bytes held for a save: in a memory file, read back as they were given,
// or in memory where no memory file can be made; let go of afterwards.
#include "linux_os/held_bytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The bytes a content stands for, read back as a replacement reads them.
std::vector<unsigned char> read_back(const Content &content)
{
   if (content.data) {
      const auto *bytes = static_cast<const unsigned char *>(content.data);
      return std::vector<unsigned char>(bytes, bytes + content.size);
   }
   std::vector<unsigned char> bytes(content.size);
   if (pread(content.fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
      bytes.clear();
   return bytes;
}

// Pieces of a few sizes, as an encoder hands them on.
std::vector<unsigned char> hold_pieces(HeldBytes *held)
{
   std::vector<unsigned char> given;
   for (size_t size : {1078u, 4096u, 4096u, 17u, 0u, 300000u}) {
      std::vector<unsigned char> piece(size);
      for (size_t i = 0; i < size; i++)
         piece[i] = static_cast<unsigned char>(given.size() + i * 7);
      EXPECT_EQ(hold_bytes(piece.data(), piece.size(), held), 0);
      given.insert(given.end(), piece.begin(), piece.end());
   }
   return given;
}

TEST(HeldBytes, AMemoryFileHoldsWhatWasGivenOutsideTheProcesssMemory)
{
   HeldBytes held;
   const std::vector<unsigned char> given = hold_pieces(&held);
   const Content content = held_content(held);
   EXPECT_EQ(content.data, nullptr) << "held in the process's memory";
   EXPECT_TRUE(held.memory.empty());
   EXPECT_EQ(content.size, given.size());
   EXPECT_TRUE(read_back(content) == given);
   const int fd = held.fd;
   release_bytes(&held);
   EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the memory file is still open";
   EXPECT_EQ(held.size, 0u);
}

// With no descriptor left, no memory file can be made: the bytes are held
// in memory instead, the same bytes.
TEST(HeldBytes, WithoutAMemoryFileTheyAreHeldInMemory)
{
   const pid_t child = fork();
   ASSERT_GE(child, 0);
   if (child == 0) {
      const struct rlimit none = {0, 0};
      if (setrlimit(RLIMIT_NOFILE, &none) != 0)
         _exit(10);
      HeldBytes held;
      const std::vector<unsigned char> given = hold_pieces(&held);
      const Content content = held_content(held);
      if (!held.in_memory || content.data == nullptr || held.fd != -1)
         _exit(11);
      _exit(read_back(content) == given ? 0 : 12);
   }
   int status;
   ASSERT_EQ(waitpid(child, &status, 0), child);
   ASSERT_TRUE(WIFEXITED(status));
   EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Nothing held is an empty content.
TEST(HeldBytes, NothingHeldIsEmpty)
{
   HeldBytes held;
   const Content content = held_content(held);
   EXPECT_EQ(content.size, 0u);
   EXPECT_NE(content.data, nullptr);
}

}  // namespace
