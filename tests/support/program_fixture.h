// A fixture for tests of the whole program: a virtual X server shared by the
// suite, a scratch directory per test, and the exact file the run must save.
#ifndef TEST_SKIN_PROGRAM_FIXTURE_H
#define TEST_SKIN_PROGRAM_FIXTURE_H

#include "support/expected_template.h"
#include "support/harness.h"
#include "support/terminal_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// The line of a run ended by sig.
inline std::string shutdown_line(int sig)
{
   return "Shutting down Allegro due to signal #" + std::to_string(sig) + "\n";
}

inline void sleep_ms(int ms)
{
   std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// How long an end may take when the display does not answer, as README
// promises, and a margin for the end itself and the test's own polling.
const double documented_bound = 2, margin = 0.5;

// Freezes server, sends SIGTERM to the run at a terminal and waits for it:
// the run must end by the signal within the documented bound, with the
// library's line, and the terminal as it was.
inline void expect_sigterm_to_end_a_frozen_run(Xvfb &server, Running *run)
{
   server.freeze();
   sleep_ms(200);
   const auto sent = std::chrono::steady_clock::now();
   kill(run->pid, SIGTERM);
   termios after;
   const int status = wait_program(run, &after, 30);
   const std::chrono::duration<double> took = std::chrono::steady_clock::now() - sent;
   server.thaw();
   ASSERT_NE(status, -1) << "the run hung";
   EXPECT_LT(took.count(), documented_bound + margin);
   ASSERT_TRUE(WIFSIGNALED(status)) << status << ", saying: " << read_file(run->err_file);
   EXPECT_EQ(WTERMSIG(status), SIGTERM);
   EXPECT_EQ(read_file(run->err_file), shutdown_line(SIGTERM));
   EXPECT_TRUE(same_settings(after, run->initial_settings)) << "terminal not restored";
}

// The sanitizers' options for a run whose crash signals are the program's
// to handle, not AddressSanitizer's.
inline std::string let_crash_signals_through()
{
   return sanitizer_options("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0");
}

class ProgramTest : public testing::Test {
protected:
   static void SetUpTestSuite()
   {
      xvfb = new Xvfb;
      const std::vector<uint8_t> bytes = expected_file();
      expected = new std::string(bytes.begin(), bytes.end());
   }
   static void TearDownTestSuite()
   {
      delete xvfb;
      delete expected;
   }
   void SetUp() override
   {
      ASSERT_FALSE(xvfb->display().empty()) << "Xvfb did not start";
      ASSERT_FALSE(dir.path().empty());
   }

   // A run on the suite's display (or the one given), in the test's
   // directory or in cwd.
   Launch launch(Stdin input = Stdin::held_pipe, const std::string &cwd = "",
                 const Xvfb *server = nullptr) const
   {
      Launch l;
      l.display = (server ? server : xvfb)->display();
      l.cwd = cwd.empty() ? dir.path() : cwd;
      l.input = input;
      return l;
   }
   std::string out(const Running &run) const { return read_file(run.out_file); }
   std::string err(const Running &run) const { return read_file(run.err_file); }
   void write_earlier_file() const { std::ofstream(bmp_path()) << earlier; }
   std::string bmp_path() const { return dir.file("test_skin.bmp"); }

   // Whether the directory holds the exact file and nothing else (no
   // temporary file either); or_earlier also allows the earlier file there.
   bool holds_exact_file(const ScratchDir &d, bool or_earlier = false) const
   {
      if (d.entries() != std::vector<std::string>{"test_skin.bmp"})
         return false;
      const std::string bytes = read_file(d.file("test_skin.bmp"));
      return bytes == *expected || (or_earlier && bytes == earlier);
   }

   static Xvfb *xvfb;
   static std::string *expected;
   ScratchDir dir;
   const std::string earlier = "an earlier test_skin.bmp";
};

#endif
