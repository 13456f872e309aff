// The whole program, run for real on a virtual X server of the test's own.
#include "expected_template.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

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

   Launch launch(Stdin input = Stdin::held_pipe) const
   {
      Launch l;
      l.display = xvfb->display();
      l.cwd = dir.path();
      l.input = input;
      return l;
   }
   std::string out(const Running &run) const { return read_file(run.out_file); }
   std::string err(const Running &run) const { return read_file(run.err_file); }
   void write_earlier_file() const { std::ofstream(bmp_path()) << earlier; }
   std::string bmp_path() const { return dir.file("test_skin.bmp"); }

   static Xvfb *xvfb;
   static std::string *expected;
   ScratchDir dir;
   const std::string earlier = "an earlier test_skin.bmp";
};

Xvfb *ProgramTest::xvfb = nullptr;
std::string *ProgramTest::expected = nullptr;

TEST_F(ProgramTest, AKeyInTheWindowEndsARunThatSavedTheExactFile)
{
   write_earlier_file();
   Running run = start_program(launch());
   const int status = press_until_ended(&run, xvfb->display(), "space");
   ASSERT_TRUE(WIFEXITED(status)) << status;
   EXPECT_EQ(WEXITSTATUS(status), 0) << err(run);
   EXPECT_EQ(out(run), "");
   EXPECT_EQ(err(run), "");
   EXPECT_TRUE(read_file(bmp_path()) == *expected) << "the saved file differs";
   EXPECT_EQ(dir.entries(), std::vector<std::string>({"test_skin.bmp"}));
}

TEST_F(ProgramTest, WithoutADisplayTheLibraryCannotStart)
{
   Launch l = launch(Stdin::dev_null);
   l.display = "";
   Running run = start_program(l);
   const int status = wait_program(&run);
   ASSERT_TRUE(WIFEXITED(status));
   EXPECT_EQ(WEXITSTATUS(status), 1);
   EXPECT_EQ(out(run), "Fatal error: unable to activate the Allegro system\n");
   EXPECT_NE(err(run).find("DISPLAY is not set"), std::string::npos) << err(run);
   EXPECT_NE(err(run).find("xvfb-run"), std::string::npos) << err(run);
   EXPECT_TRUE(dir.entries().empty());
}

TEST_F(ProgramTest, ADisplayThatCannotBeOpenedIsNamed)
{
   Launch l = launch(Stdin::dev_null);
   l.display = ":999";
   Running run = start_program(l);
   const int status = wait_program(&run);
   ASSERT_TRUE(WIFEXITED(status));
   EXPECT_EQ(WEXITSTATUS(status), 1);
   EXPECT_EQ(out(run).rfind("Fatal error: unable to activate the Allegro system\n", 0), 0u);
   EXPECT_NE(err(run).find("\":999\" could not be opened"), std::string::npos) << err(run);
}

// When the file cannot be written the run still waits, then reports it.
TEST_F(ProgramTest, AFileThatCannotBeWrittenIsReportedAfterTheWait)
{
   const struct {
      const char *name;
      bool directory;
      long size_limit;
      const char *reason;
   } cases[] = {
       {"a directory in the way", true, -1, "Is a directory"},
       {"a file-size limit", false, 100000, "File too large"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here;
      const std::string bmp = here.file("test_skin.bmp");
      if (c.directory)
         ASSERT_EQ(mkdir(bmp.c_str(), 0755), 0);
      else
         std::ofstream(bmp) << earlier;

      Launch l = launch();
      l.cwd = here.path();
      l.file_size_limit = c.size_limit;
      Running run = start_program(l);
      const int status = press_until_ended(&run, xvfb->display(), "space");
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 3);
      EXPECT_EQ(read_file(run.err_file),
                std::string("test_skin: cannot write test_skin.bmp: ") + c.reason + "\n");
      EXPECT_EQ(read_file(run.out_file), "");
      struct stat st;
      ASSERT_EQ(stat(bmp.c_str(), &st), 0);
      if (c.directory)
         EXPECT_TRUE(S_ISDIR(st.st_mode));
      else
         EXPECT_EQ(read_file(bmp), earlier);
      EXPECT_EQ(here.entries(), std::vector<std::string>({"test_skin.bmp"}));
   }
}

}  // namespace
