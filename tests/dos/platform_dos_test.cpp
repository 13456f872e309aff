// The DOS program, run for real in DOSBox on a virtual X server of the
// test's own (make test-dos): the file byte for byte the Linux one, the
// window showing it, the keyboard wait, Ctrl-C, a file that cannot be
// written, --check on each VESA card, plain VGA, the DPMI host missing and
// a machine short of memory. Under DOS's 8.3 names the file is TEST_SKI.BMP.
#include "support/cannot_run.h"
#include "support/dosbox.h"
#include "support/expected_template.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char shutdown[] = "Shutting down Allegro";

class DosTest : public testing::Test {
protected:
   void SetUp() override
   {
      std::string why;
      build = dos_build(&why);
      if (build.empty())
         CANNOT_RUN_HERE(why);
      if (command_output({"sh", "-c", "command -v dosbox"}).empty())
         CANNOT_RUN_HERE("no dosbox to run the DOS program in");
      ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
      ASSERT_TRUE(copy_dos_build(build, dir));
      const std::vector<uint8_t> bytes = expected_file();
      expected.assign(bytes.begin(), bytes.end());
   }

   std::string saved() const { return read_file(dir.file("TEST_SKI.BMP")); }
   // Whether the drive holds the exact file and none of the save's own.
   bool holds_exact_file() const
   {
      for (const std::string &name : dir.entries())
         if (name.find(".$$$") != std::string::npos)
            return false;
      return saved() == expected;
   }
   // Waits until the run has saved the file, that is, reached its wait.
   bool saved_whole() const
   {
      return wait_until([&] {
         struct stat st;
         return stat(dir.file("TEST_SKI.BMP").c_str(), &st) == 0 && st.st_size == 308278;
      });
   }

   std::string build;
   Xvfb xvfb{"1024x768x24"};
   ScratchDir dir;
   std::string expected;
};

// On DOSBox's default card (VESA 2.0, a linear frame buffer): the file is
// the documented one, byte for byte the Linux build's, the window shows it
// at the palette's 6 bits, and a key ends the run with 0.
TEST_F(DosTest, AKeyEndsARunThatSavedTheExactFileAndShowedIt)
{
   DosBox dos(xvfb.display(), dir, {"testskin"});
   ASSERT_TRUE(dos.started());
   ASSERT_TRUE(saved_whole());
   std::string first;
   EXPECT_EQ(dos_window_mismatches(xvfb.display(), dos.window(), expected, &first), 0)
       << "first: " << first;
   dos.key("space");
   ASSERT_TRUE(dos.finish());
   EXPECT_EQ(dos.statuses(), std::vector<int>{0});
   EXPECT_TRUE(holds_exact_file());
   EXPECT_EQ(dos.screen(), "") << "a normal run printed something";
}

// Keys typed before the wait, a function key among them, are discarded, and
// the run waits for a new one; a function key, two bytes, is one keystroke
// there too: nothing of it is left for the next program.
TEST_F(DosTest, KeysTypedBeforeTheWaitAreDiscardedAndAFunctionKeyIsOneKeystroke)
{
   DosBox dos(xvfb.display(), dir, {"doshelp sleep 3", "testskin", "doshelp pending PENDING.TXT"});
   ASSERT_TRUE(dos.started());
   dos.window();
   for (const char *typed : {"a", "F1", "b", "Return"})
      dos.key(typed);
   ASSERT_TRUE(saved_whole());
   sleep_ms(1500);
   ASSERT_FALSE(dos.finished());
   EXPECT_TRUE(dos.statuses().empty()) << "a key typed before the wait ended it";
   dos.key("F1");
   ASSERT_TRUE(dos.finish());
   EXPECT_EQ(dos.statuses(), std::vector<int>{0});
   EXPECT_EQ(read_file(dir.file("PENDING.TXT")), "none\r\n") << "half a function key was left";
   EXPECT_TRUE(holds_exact_file());
}

// Ctrl-C in the wait ends the run through the library's own handling: the
// display back in text mode, its shutdown line, then the C runtime's end by
// SIGINT, with a non-zero status; the file is saved.
TEST_F(DosTest, CtrlCEndsTheRunThroughTheLibrary)
{
   DosBox dos(xvfb.display(), dir, {"testskin"});
   ASSERT_TRUE(saved_whole());
   dos.key("ctrl+c");
   ASSERT_TRUE(dos.finish());
   ASSERT_EQ(dos.statuses().size(), 1u);
   EXPECT_NE(dos.statuses()[0], 0);
   const std::string screen = dos.screen();
   EXPECT_EQ(screen.rfind(std::string(shutdown) + "\nExiting due to signal SIGINT\n", 0), 0u)
       << screen;
   EXPECT_TRUE(holds_exact_file());
}

// A directory in the file's place: the line after text mode, the wait, and
// status 3; the directory is left alone and no other file made.
TEST_F(DosTest, ADirectoryInTheFilesPlaceGivesStatus3)
{
   ASSERT_EQ(mkdir(dir.file("TEST_SKI.BMP").c_str(), 0755), 0);
   DosBox dos(xvfb.display(), dir, {"testskin --check >> OUT.TXT"});
   ASSERT_TRUE(dos.window() != "");
   sleep_ms(2000);
   dos.key("space");
   ASSERT_TRUE(dos.finish());
   EXPECT_EQ(dos.statuses(), std::vector<int>{3});
   EXPECT_EQ(dos.screen(), "test_skin: cannot write TEST_SKI.BMP: Is a directory (EISDIR)");
   EXPECT_EQ(read_file(dir.file("OUT.TXT")),
             "TEST_SKI.BMP and the screen cannot be compared: TEST_SKI.BMP could not be written\r\n");
   struct stat st;
   EXPECT_TRUE(stat(dir.file("TEST_SKI.BMP").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
   for (const std::string &name : dir.entries())
      EXPECT_EQ(name.find(".$$$"), std::string::npos) << name;
}

// --check on each VESA card DOSBox has, linear and banked: the file is the
// exact one, the screen as the card shows it (video memory and its DAC)
// agrees, and an earlier picture of differences is removed.
TEST_F(DosTest, TheCheckAgreesOnEveryVesaCard)
{
   const struct {
      const char *machine;
      const char *driver;
   } cases[] = {{"svga_s3", "VESA 2.0 (linear)"},
                {"vesa_nolfb", "VESA 2.0 (banked)"},
                {"vesa_oldvbe", "VESA 1.x"}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.machine);
      ScratchDir here;
      ASSERT_TRUE(copy_dos_build(build, here));
      std::ofstream(here.file("TEST_DIF.BMP")) << "an earlier check's picture";
      DosBox dos(xvfb.display(), here, {"testskin --check >> OUT.TXT"}, {c.machine, 16});
      ASSERT_TRUE(dos.started());
      ASSERT_TRUE(wait_until([&] { return read_file(here.file("TEST_SKI.BMP")).size() == 308278; }));
      sleep_ms(500);
      dos.key("space");
      ASSERT_TRUE(dos.finish());
      EXPECT_EQ(dos.statuses(), std::vector<int>{0});
      EXPECT_EQ(read_file(here.file("OUT.TXT")),
                "TEST_SKI.BMP and the screen agree: all 307200 pixels, on an 8-bit " +
                    std::string(c.driver) + " screen\r\n");
      EXPECT_TRUE(read_file(here.file("TEST_SKI.BMP")) == expected);
      EXPECT_EQ(access(here.file("TEST_DIF.BMP").c_str(), F_OK), -1)
          << "an earlier picture of differences was left";
      EXPECT_EQ(dos.screen(), "");
   }
}

// Plain VGA has no 640x480 256-colour mode: status 2 and the library's
// reason, and no file.
TEST_F(DosTest, PlainVgaEndsWithStatus2)
{
   DosBox dos(xvfb.display(), dir, {"testskin"}, {"vgaonly", 16});
   ASSERT_TRUE(dos.finish());
   EXPECT_EQ(dos.statuses(), std::vector<int>{2});
   EXPECT_EQ(dos.screen(),
             "test_skin: cannot set a 640x480 256-colour graphics mode: VESA not available");
   EXPECT_EQ(access(dir.file("TEST_SKI.BMP").c_str(), F_OK), -1);
}

// Without the DPMI host the program cannot load: the loader says so on
// standard output and the status is not 0.
TEST_F(DosTest, WithoutTheDpmiHostTheLoaderSaysSo)
{
   ScratchDir here;
   ASSERT_TRUE(copy_dos_build(build, here, false));
   DosBox dos(xvfb.display(), here, {"testskin >> OUT.TXT"});
   ASSERT_TRUE(dos.finish());
   ASSERT_EQ(dos.statuses().size(), 1u);
   EXPECT_NE(dos.statuses()[0], 0);
   EXPECT_EQ(read_file(here.file("OUT.TXT")), "Load error: no DPMI - Get csdpmi*b.zip\r\n");
   EXPECT_EQ(access(here.file("TEST_SKI.BMP").c_str(), F_OK), -1);
}

// A machine of 1 MB: with the DPMI host's swap file the run works; without
// it, the loader says there is no memory.
TEST_F(DosTest, OnOneMegabyteTheRunSwapsOrTellsOfNoMemory)
{
   {
      SCOPED_TRACE("with a swap file");
      DosBox dos(xvfb.display(), dir, {"testskin"}, {"svga_s3", 1});
      ASSERT_TRUE(wait_until([&] { return saved() == expected || dos.finished(); }));
      dos.key("space");
      ASSERT_TRUE(dos.finish());
      EXPECT_EQ(dos.statuses(), std::vector<int>{0});
      EXPECT_TRUE(saved() == expected);
   }
   {
      SCOPED_TRACE("without one");
      ScratchDir here;
      ASSERT_TRUE(copy_dos_build(build, here));
      DosBox dos(xvfb.display(), here, {"cwsdpmi -p -s- >> CWS.TXT", "testskin >> OUT.TXT"},
                 {"svga_s3", 1});
      ASSERT_TRUE(dos.finish());
      ASSERT_EQ(dos.statuses().size(), 1u);
      EXPECT_NE(dos.statuses()[0], 0);
      EXPECT_EQ(read_file(here.file("OUT.TXT")), "Load error: no DPMI memory\r\n");
      EXPECT_EQ(access(here.file("TEST_SKI.BMP").c_str(), F_OK), -1);
   }
}

// --help and --version answer on standard output and a wrong argument is
// refused with status 64, as on Linux, under the DOS program's own name.
TEST_F(DosTest, TheCommandLineOnlyAnswers)
{
   DosBox dos(xvfb.display(), dir,
              {"testskin --version >> VERSION.TXT", "testskin --help >> HELP.TXT", "testskin -x"});
   ASSERT_TRUE(dos.finish());
   EXPECT_EQ(dos.statuses(), (std::vector<int>{0, 0, 64}));
   std::string version = read_file(source_dir() + "/VERSION");
   version.erase(version.find_last_not_of("\n") + 1);
   const std::string answer = read_file(dir.file("VERSION.TXT"));
   EXPECT_EQ(answer.substr(0, answer.find('\n') + 1), "test_skin " + version + "\r\n");
   EXPECT_NE(answer.find("\r\nCopyright (C) "), std::string::npos) << answer;
   const std::string help = read_file(dir.file("HELP.TXT"));
   for (const char *words : {"Usage: testskin [--check", "TEST_SKI.BMP", "Ctrl-Break", "64 a wrong"})
      EXPECT_NE(help.find(words), std::string::npos) << words << " not in:\n" << help;
   EXPECT_EQ(dos.screen(), "test_skin: unknown argument '-x'\nTry 'testskin --help'.");
   EXPECT_EQ(access(dir.file("TEST_SKI.BMP").c_str(), F_OK), -1);
}

}  // namespace
