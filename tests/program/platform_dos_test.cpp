// The DOS program, run for real (make test-dos) on both DOS machines: in
// DOSBox, on a virtual X server of the test's own, and on FreeDOS, a real
// DOS kernel booted in QEMU (see support/dos_machine.h). Every case runs on
// both, but for what only one of them has: DOSBox's plain VGA card, and
// what only a real DOS shows (the interrupt keys as DOS itself takes them,
// a write-protected or missing disk, a read-only file, a full disk, a small
// machine without a swap file). Under DOS's 8.3 names the file is
// TEST_SKI.BMP.
#include "support/cannot_run.h"
#include "support/dos_machine.h"
#include "support/expected_template.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char shutdown[] = "Shutting down Allegro";
const int interrupted = 130;

// A file's content as a failure shows it: a short one whole, a long one by
// its size and whether it is the documented file.
std::string shown(const std::string &content)
{
   if (content.size() < 100)
      return "\"" + content + "\"";
   const std::vector<uint8_t> bytes = expected_file();
   const bool exact = content == std::string(bytes.begin(), bytes.end());
   return std::to_string(content.size()) + " bytes" + (exact ? ", the documented file" : "");
}

class DosTest : public testing::TestWithParam<DosKind> {
protected:
   void SetUp() override
   {
      std::string why;
      build = dos_build(&why);
      if (build.empty())
         CANNOT_RUN_HERE(why);
      if (!dos_machine_available(GetParam(), &why))
         CANNOT_RUN_HERE(why);
      if (GetParam() == DosKind::dosbox) {
         xvfb = std::make_unique<Xvfb>("1024x768x24");
         ASSERT_FALSE(xvfb->display().empty()) << "Xvfb did not start";
      }
      ASSERT_TRUE(copy_dos_build(build, dir));
      const std::vector<uint8_t> bytes = expected_file();
      expected.assign(bytes.begin(), bytes.end());
   }

   std::unique_ptr<DosRun> start(const std::vector<std::string> &commands, const DosSetup &setup = {},
                                 const ScratchDir *where = nullptr)
   {
      return start_dos(GetParam(), xvfb ? xvfb->display() : "", where ? *where : dir, commands, setup);
   }
   bool dosbox() const { return GetParam() == DosKind::dosbox; }

   // Whether the working directory holds the exact file and none of the
   // save's own.
   static bool holds_exact_file(DosRun &dos, const std::string &expected)
   {
      return no_unfinished_file(dos) && dos.file("TEST_SKI.BMP") == expected;
   }
   static bool no_unfinished_file(DosRun &dos)
   {
      for (const std::string &name : dos.entries())
         if (name.find(".$$$") != std::string::npos)
            return false;
      return true;
   }
   // Types a key every second until the batch has ended, as a key typed
   // before the wait is discarded.
   static bool press_until_finished(DosRun &dos, const std::string &keys)
   {
      for (int i = 0; i < 60; i++) {
         dos.key(keys);
         if (wait_until([&] { return dos.finished(); }, 1))
            return true;
      }
      return dos.finish() || (ADD_FAILURE() << "it did not end; the screen:\n" << dos.text_now(), false);
   }
   // Waits until the run has saved the file; its wait follows, a moment
   // later (longer when the DPMI host swaps).
   static bool saved_whole(DosRun &dos)
   {
      return wait_until([&] { return dos.file("TEST_SKI.BMP").size() == 308278 || dos.finished(); }) &&
             !dos.finished();
   }

   std::string build;
   std::unique_ptr<Xvfb> xvfb;
   ScratchDir dir;
   std::string expected;
};

std::string kind_name(const testing::TestParamInfo<DosKind> &info)
{
   return info.param == DosKind::dosbox ? "DOSBox" : "FreeDOS";
}

INSTANTIATE_TEST_SUITE_P(, DosTest, testing::Values(DosKind::dosbox, DosKind::freedos), kind_name);

// On the machine's default card: the file is the documented one, byte for
// byte the Linux build's, the screen shows it at the palette's 6 bits, and
// a key ends the run with 0.
TEST_P(DosTest, AKeyEndsARunThatSavedTheExactFileAndShowedIt)
{
   auto dos = start({"testskin"});
   ASSERT_TRUE(dos->started());
   ASSERT_TRUE(saved_whole(*dos)) << "not saved; the screen:\n" << dos->text_now();
   std::string first;
   EXPECT_EQ(dos->shown_mismatches(expected, &first), 0) << "first: " << first;
   ASSERT_TRUE(press_until_finished(*dos, "space"));
   EXPECT_EQ(dos->statuses(), std::vector<int>{0});
   EXPECT_TRUE(holds_exact_file(*dos, expected));
   EXPECT_EQ(dos->screen(), "") << "a normal run printed something";
}

// Keys typed before the wait, a function key among them, are discarded, and
// the run waits for a new one; a function key is one keystroke there too:
// nothing of it is left for the next program.
TEST_P(DosTest, KeysTypedBeforeTheWaitAreDiscardedAndAFunctionKeyIsOneKeystroke)
{
   auto dos = start({"doshelp sleep 3", "testskin", "doshelp pending PENDING.TXT"});
   ASSERT_TRUE(dos->started());
   for (const char *typed : {"a", "F1", "b", "Return"})
      dos->key(typed);
   ASSERT_TRUE(saved_whole(*dos)) << "not saved; the screen:\n" << dos->text_now();
   sleep_ms(1500);
   ASSERT_FALSE(dos->finished());
   EXPECT_TRUE(dos->statuses().empty()) << "a key typed before the wait ended it";
   dos->key("F1");
   ASSERT_TRUE(dos->finish()) << "it did not end; the screen:\n" << dos->text_now();
   EXPECT_EQ(dos->statuses(), std::vector<int>{0});
   EXPECT_EQ(dos->file("PENDING.TXT"), "none\r\n") << "half a function key was left";
   EXPECT_TRUE(holds_exact_file(*dos, expected));
}

// Ctrl-C in the wait ends the run through the library's own handling: the
// display back in text mode, its shutdown line, then one line that says
// how the run ended (no register dump), and status 130; the file is saved.
TEST_P(DosTest, CtrlCInTheWaitEndsTheRunThroughTheLibrary)
{
   auto dos = start({"testskin"});
   ASSERT_TRUE(saved_whole(*dos)) << "not saved; the screen:\n" << dos->text_now();
   dos->key("ctrl+c");
   ASSERT_TRUE(dos->finish()) << "it did not end; the screen:\n" << dos->text_now();
   EXPECT_EQ(dos->statuses(), std::vector<int>{interrupted});
   EXPECT_EQ(dos->screen(), std::string(shutdown) + "\ntest_skin: interrupted by Ctrl-C");
   EXPECT_TRUE(holds_exact_file(*dos, expected));
}

// A directory in the file's place: the line after text mode, the wait, and
// status 3; the directory is left alone and no other file made.
TEST_P(DosTest, ADirectoryInTheFilesPlaceGivesStatus3)
{
   ASSERT_EQ(mkdir(dir.file("TEST_SKI.BMP").c_str(), 0755), 0);
   auto dos = start({"testskin --check >> OUT.TXT"});
   ASSERT_TRUE(dos->in_graphics_mode());
   ASSERT_TRUE(press_until_finished(*dos, "space"));
   EXPECT_EQ(dos->statuses(), std::vector<int>{3});
   EXPECT_EQ(dos->screen(), "test_skin: cannot write TEST_SKI.BMP: Is a directory (EISDIR)");
   EXPECT_EQ(dos->file("OUT.TXT"),
             "TEST_SKI.BMP and the screen cannot be compared: TEST_SKI.BMP could not be written\r\n");
   EXPECT_TRUE(dos->is_directory("TEST_SKI.BMP"));
   EXPECT_TRUE(no_unfinished_file(*dos));
}

// --check on each VESA card the machine has, linear and banked: the file is
// the exact one, the screen as the card shows it (video memory and its DAC)
// agrees, and an earlier picture of differences is removed. QEMU's cards
// offer VESA through SeaBIOS's VGA BIOS, banked only.
TEST_P(DosTest, TheCheckAgreesOnEveryVesaCard)
{
   const struct {
      const char *card;
      const char *driver;
   } dosbox_cards[] = {{"svga_s3", "VESA 2.0 (linear)"},
                       {"vesa_nolfb", "VESA 2.0 (banked)"},
                       {"vesa_oldvbe", "VESA 1.x"}},
     qemu_cards[] = {{"std", "VESA 1.x"}, {"cirrus", "VESA 1.x"}, {"vmware", "VESA 1.x"}};
   for (const auto &c : dosbox() ? dosbox_cards : qemu_cards) {
      SCOPED_TRACE(c.card);
      ScratchDir here;
      ASSERT_TRUE(copy_dos_build(build, here));
      std::ofstream(here.file("TEST_DIF.BMP")) << "an earlier check's picture";
      DosSetup setup;
      setup.card = c.card;
      auto dos = start({"testskin --check >> OUT.TXT"}, setup, &here);
      ASSERT_TRUE(saved_whole(*dos)) << "not saved; the screen:\n" << dos->text_now();
      ASSERT_TRUE(press_until_finished(*dos, "space"));
      EXPECT_EQ(dos->statuses(), std::vector<int>{0});
      EXPECT_EQ(dos->file("OUT.TXT"), "TEST_SKI.BMP and the screen agree: all 307200 pixels, on an 8-bit " +
                                          std::string(c.driver) + " screen\r\n");
      EXPECT_TRUE(holds_exact_file(*dos, expected));
      EXPECT_FALSE(dos->exists("TEST_DIF.BMP")) << "an earlier picture of differences was left";
      EXPECT_EQ(dos->screen(), "");
   }
}

// Without the DPMI host the program cannot load: the loader says so on
// standard output and the status is not 0.
TEST_P(DosTest, WithoutTheDpmiHostTheLoaderSaysSo)
{
   ScratchDir here;
   ASSERT_TRUE(copy_dos_build(build, here, false));
   auto dos = start({"testskin >> OUT.TXT"}, {}, &here);
   ASSERT_TRUE(dos->finish()) << "it did not end; the screen:\n" << dos->text_now();
   ASSERT_EQ(dos->statuses().size(), 1u);
   EXPECT_NE(dos->statuses()[0], 0);
   EXPECT_EQ(dos->file("OUT.TXT"), "Load error: no DPMI - Get csdpmi*b.zip\r\n");
   EXPECT_FALSE(dos->exists("TEST_SKI.BMP"));
}

// A machine of 1 MB: with the DPMI host's swap file the run works; without
// it, the loader says there is no memory.
TEST_P(DosTest, OnOneMegabyteTheRunSwapsOrTellsOfNoMemory)
{
   DosSetup one_megabyte;
   one_megabyte.memory_mb = 1;
   {
      SCOPED_TRACE("with a swap file");
      auto dos = start({"testskin"}, one_megabyte);
      ASSERT_TRUE(saved_whole(*dos)) << "not saved; the screen:\n" << dos->text_now();
      ASSERT_TRUE(press_until_finished(*dos, "space"));
      EXPECT_EQ(dos->statuses(), std::vector<int>{0});
      EXPECT_EQ(shown(dos->file("TEST_SKI.BMP")), shown(expected));
   }
   {
      SCOPED_TRACE("without one");
      ScratchDir here;
      ASSERT_TRUE(copy_dos_build(build, here));
      auto dos = start({"cwsdpmi -p -s- >> CWS.TXT", "testskin >> OUT.TXT"}, one_megabyte, &here);
      ASSERT_TRUE(dos->finish()) << "it did not end; the screen:\n" << dos->text_now();
      ASSERT_EQ(dos->statuses().size(), 1u);
      EXPECT_NE(dos->statuses()[0], 0);
      EXPECT_EQ(dos->file("OUT.TXT"), "Load error: no DPMI memory\r\n");
      EXPECT_FALSE(dos->exists("TEST_SKI.BMP"));
   }
}

// --help, /? and --version answer on standard output and a wrong argument is
// refused with status 64, as on Linux, under the DOS program's own name.
TEST_P(DosTest, TheCommandLineOnlyAnswers)
{
   auto dos = start({"testskin --version >> VERSION.TXT", "testskin --help >> HELP.TXT",
                     "testskin /? >> ASKED.TXT", "testskin -x"});
   ASSERT_TRUE(dos->finish()) << "it did not end; the screen:\n" << dos->text_now();
   EXPECT_EQ(dos->statuses(), (std::vector<int>{0, 0, 0, 64}));
   std::string version = read_file(source_dir() + "/VERSION");
   version.erase(version.find_last_not_of("\n") + 1);
   const std::string answer = dos->file("VERSION.TXT");
   EXPECT_EQ(answer.substr(0, answer.find('\n') + 1), "test_skin " + version + "\r\n");
   EXPECT_NE(answer.find("\r\nCopyright (C) "), std::string::npos) << answer;
   const std::string help = dos->file("HELP.TXT");
   for (const char *words : {"Usage: testskin [--check", "TEST_SKI.BMP", "Ctrl-Break", "64 a wrong",
                             "130 Ctrl-C"})
      EXPECT_NE(help.find(words), std::string::npos) << words << " not in:\n" << help;
   EXPECT_EQ(dos->file("ASKED.TXT"), help);
   EXPECT_EQ(dos->screen(), "test_skin: unknown argument '-x'\nTry 'testskin --help'.");
   EXPECT_FALSE(dos->exists("TEST_SKI.BMP"));
}

// What only a real DOS shows: FreeDOS in QEMU.
class FreeDosTest : public DosTest {};

INSTANTIATE_TEST_SUITE_P(, FreeDosTest, testing::Values(DosKind::freedos), kind_name);

// Ctrl-C and Ctrl-Break end the run at any point, by what the BIOS hands on
// whatever DOS does with the key: in the wait, and while the template is
// drawn on a slow machine (about a 386's speed). The display is back in
// text mode with the library's line and one of the program's, status 130,
// and the file is the earlier one or the whole new one, with nothing of the
// save's left. (Ctrl-Break is also DOS's, which may echo it as "^C" first.)
TEST_P(FreeDosTest, CtrlCAndCtrlBreakEndTheRunAtAnyPoint)
{
   const struct {
      const char *keys;
      const char *told;
      bool in_the_drawing;
   } cases[] = {
       {"ctrl+c", "test_skin: interrupted by Ctrl-C", false},
       {"ctrl+Break", "test_skin: interrupted by Ctrl-Break", false},
       {"ctrl+c", "test_skin: interrupted by Ctrl-C", true},
       {"ctrl+Break", "test_skin: interrupted by Ctrl-Break", true},
   };
   const std::string earlier = "an earlier file";
   for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.keys) + (c.in_the_drawing ? " in the drawing" : " in the wait"));
      ScratchDir here;
      ASSERT_TRUE(copy_dos_build(build, here));
      std::ofstream(here.file("TEST_SKI.BMP")) << earlier;
      DosSetup setup;
      setup.slowness = c.in_the_drawing ? 7 : 0;
      auto dos = start({"testskin"}, setup, &here);
      if (c.in_the_drawing)
         ASSERT_TRUE(dos->in_graphics_mode());
      else
         ASSERT_TRUE(saved_whole(*dos)) << "not saved; the screen:\n" << dos->text_now();
      dos->key(c.keys);
      ASSERT_TRUE(dos->finish()) << "it did not end; the screen:\n" << dos->text_now();
      EXPECT_EQ(dos->statuses(), std::vector<int>{interrupted});
      const std::string told = std::string(shutdown) + "\n" + c.told;
      std::string screen = dos->screen();
      if (c.keys == std::string("ctrl+Break") && screen.rfind("^C\n", 0) == 0)
         screen.erase(0, 3);
      EXPECT_EQ(screen, told);
      const std::string file = dos->file("TEST_SKI.BMP");
      if (c.in_the_drawing)
         EXPECT_EQ(shown(file), shown(earlier)) << "the run went on to save after the key";
      else
         EXPECT_EQ(shown(file), shown(expected));
      EXPECT_TRUE(no_unfinished_file(*dos));
   }
}

// The disk's refusals, told truly, as DOS tells them: each ends with
// status 3 and one line, the earlier file kept (and read-only where it
// was), and nothing of the save's left on the disk.
TEST_P(FreeDosTest, TheDisksRefusalsAreToldTruly)
{
   DosSetup write_protected;
   write_protected.write_protected = true;
   const struct {
      const char *name;
      const char *before;  // a command before the run
      DosSetup setup;
      const char *reason;
      bool read_only;  // the earlier file is read-only
   } cases[] = {
       {"a read-only file", "doshelp readonly TEST_SKI.BMP", {}, "Permission denied (EACCES)", true},
       {"a write-protected disk", "rem", write_protected, "Write-protected disk (DOS error 19)", false},
       {"a full disk", "doshelp fill FILLER.BIN 100", {}, "No space left on drive (ENOSPC)", false},
   };
   const std::string earlier = "an earlier file";
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir here;
      ASSERT_TRUE(copy_dos_build(build, here));
      std::ofstream(here.file("TEST_SKI.BMP")) << earlier;
      auto dos = start({c.before, "testskin"}, c.setup, &here);
      ASSERT_TRUE(dos->in_graphics_mode());
      ASSERT_TRUE(press_until_finished(*dos, "space"));
      EXPECT_EQ(dos->statuses(), std::vector<int>{3});
      EXPECT_EQ(dos->screen(), std::string("test_skin: cannot write TEST_SKI.BMP: ") + c.reason);
      EXPECT_EQ(shown(dos->file("TEST_SKI.BMP")), shown(earlier));
      EXPECT_EQ(dos->read_only("TEST_SKI.BMP"), c.read_only);
      EXPECT_TRUE(no_unfinished_file(*dos));
   }
}

// A verdict that cannot be written (its file's disk is full) is told once
// the display is back in text mode, with status 74, while the file is
// saved on another disk (the hard disk, C:).
TEST_P(FreeDosTest, AVerdictThatCannotBeWrittenGivesStatus74)
{
   auto dos = start({"doshelp fill FILLER.BIN 0", "C:", "A:\\TESTSKIN --check > B:\\OUT.TXT"});
   ASSERT_TRUE(dos->in_graphics_mode());
   ASSERT_TRUE(press_until_finished(*dos, "space"));
   EXPECT_EQ(dos->statuses(), std::vector<int>{74});
   EXPECT_EQ(dos->screen(), "test_skin: cannot write to standard output: No space left on drive (ENOSPC)");
   EXPECT_EQ(dos->file("OUT.TXT"), "");
}

// A drive without a disk in it (a floppy taken out): the drive's own
// reason, never a missing file's.
TEST_P(FreeDosTest, ADriveWithoutADiskIsToldAsTheDrivesFailure)
{
   DosSetup no_disk;
   no_disk.no_working_disk = true;
   auto dos = start({"A:\\CWSDPMI -p", "B:", "A:\\TESTSKIN"}, no_disk);
   ASSERT_TRUE(dos->in_graphics_mode());
   ASSERT_TRUE(press_until_finished(*dos, "space"));
   EXPECT_EQ(dos->statuses(), std::vector<int>{3});
   const std::string screen = dos->screen();
   EXPECT_EQ(screen.rfind("test_skin: cannot write TEST_SKI.BMP: ", 0), 0u) << screen;
   EXPECT_NE(screen.find("(DOS error "), std::string::npos) << screen;
   EXPECT_EQ(screen.find("No such file"), std::string::npos) << screen;
}

// A machine of 2 MB without a swap file, with a card of its time (1 MB):
// the run works, --version answers, and --check, which has no room there,
// says so with status 6.
TEST_P(FreeDosTest, OnTwoMegabytesWithoutASwapFileTheRunWorks)
{
   DosSetup small;
   small.memory_mb = 2;
   small.card = "std-1mb";
   auto dos = start({"cwsdpmi -p -s- >> CWS.TXT", "testskin --version >> VERSION.TXT", "testskin",
                     "testskin --check >> OUT.TXT"},
                    small);
   ASSERT_TRUE(saved_whole(*dos)) << "not saved; the screen:\n" << dos->text_now();
   ASSERT_TRUE(press_until_finished(*dos, "space"));
   ASSERT_EQ(dos->statuses().size(), 3u);
   EXPECT_EQ(dos->statuses()[0], 0);
   EXPECT_EQ(dos->statuses()[1], 0);
   EXPECT_NE(dos->file("VERSION.TXT").find("test_skin "), std::string::npos);
   EXPECT_TRUE(holds_exact_file(*dos, expected));
   const std::string verdict = dos->file("OUT.TXT");
   if (dos->statuses()[2] == 6)
      EXPECT_EQ(verdict, "TEST_SKI.BMP and the screen cannot be compared: there is not enough memory "
                         "to compare them\r\n");
   else
      EXPECT_EQ(dos->statuses()[2], 0) << verdict;
}

// What only DOSBox has.
class DosBoxTest : public DosTest {};

INSTANTIATE_TEST_SUITE_P(, DosBoxTest, testing::Values(DosKind::dosbox), kind_name);

// DOSBox's plain VGA has no 640x480 256-colour mode: status 2 and the
// library's reason, and no file. (QEMU's every card has VESA modes.)
TEST_P(DosBoxTest, PlainVgaEndsWithStatus2)
{
   DosSetup vga;
   vga.card = "vgaonly";
   auto dos = start({"testskin"}, vga);
   ASSERT_TRUE(dos->finish()) << "it did not end; the screen:\n" << dos->text_now();
   EXPECT_EQ(dos->statuses(), std::vector<int>{2});
   EXPECT_EQ(dos->screen(),
             "test_skin: cannot set a 640x480 256-colour graphics mode: VESA not available");
   EXPECT_FALSE(dos->exists("TEST_SKI.BMP"));
}

}  // namespace
