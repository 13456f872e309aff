// A fixture for tests of the whole program: a virtual X server shared by the
// suite, a scratch directory per test, and the exact file the run must save.
#ifndef TEST_SKIN_PROGRAM_FIXTURE_H
#define TEST_SKIN_PROGRAM_FIXTURE_H

#include "expected_template.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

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
