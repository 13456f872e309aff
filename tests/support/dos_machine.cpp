// What the DOS machines share; see the header.
#include "support/dos_machine.h"

#include "support/expected_template.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The batch's lines that note a run's exact exit status: DOS's shell tells
// only whether it is at least N, and a redirection on a false IF line still
// empties its file, so each status appends.
void note_status(std::ostringstream &batch, const std::string &notes)
{
   for (int status = 0; status < 255; status++)
      batch << "if errorlevel " << status << " if not errorlevel " << status + 1 << " echo "
            << status << ">>" << notes << "STATUS.TXT\r\n";
   batch << "if errorlevel 255 echo 255>>" << notes << "STATUS.TXT\r\n";
}

bool copy_file(const std::string &from, const std::string &to)
{
   std::ifstream in(from, std::ios::binary);
   std::ofstream out(to, std::ios::binary);
   out << in.rdbuf();
   return in && out;
}

}  // namespace

const char *dos_kind_name(DosKind kind)
{
   return kind == DosKind::dosbox ? "DOSBox" : "FreeDOS";
}

std::unique_ptr<DosRun> start_dosbox(const std::string &display, const ScratchDir &dir,
                                     const std::vector<std::string> &commands, const DosSetup &setup);
std::unique_ptr<DosRun> start_freedos(const ScratchDir &dir, const std::vector<std::string> &commands,
                                      const DosSetup &setup);
// mkfs.fat, where it is (freedos.cpp).
std::string mkfs_fat();

std::unique_ptr<DosRun> start_dos(DosKind kind, const std::string &display, const ScratchDir &dir,
                                  const std::vector<std::string> &commands, const DosSetup &setup)
{
   if (kind == DosKind::dosbox)
      return start_dosbox(display, dir, commands, setup);
   return start_freedos(dir, commands, setup);
}

bool dos_machine_available(DosKind kind, std::string *why)
{
   const auto on_path = [](const char *command) {
      return !command_output({"sh", "-c", "command -v \"$0\"", command}).empty();
   };
   if (kind == DosKind::dosbox) {
      *why = "no dosbox to run the DOS program in";
      return on_path("dosbox");
   }
   const char *floppy = getenv("TEST_SKIN_FREEDOS");
   if (!floppy || access(floppy, R_OK) != 0) {
      *why = "no FreeDOS boot floppy is given (make test-dos FREEDOS=FILE)";
      return false;
   }
   for (const std::string &command :
        {std::string("qemu-system-i386"), std::string("mcopy"), std::string("mformat"),
         std::string("mdir"), std::string("mattrib"), std::string("xz"), mkfs_fat()})
      if (!on_path(command.c_str())) {
         *why = "no " + command + " to run FreeDOS with";
         return false;
      }
   return true;
}

std::string dos_build(std::string *why)
{
   const char *build = getenv("TEST_SKIN_DOS_BUILD");
   if (!build || !build[0]) {
      *why = "no DOS build to test: make test-dos runs these tests on one";
      return "";
   }
   if (access((std::string(build) + "/testskin.exe").c_str(), R_OK) != 0) {
      *why = std::string("no testskin.exe in ") + build;
      return "";
   }
   return build;
}

bool copy_dos_build(const std::string &build, const ScratchDir &dir, bool with_dpmi_host)
{
   bool copied = copy_file(build + "/testskin.exe", dir.file("TESTSKIN.EXE")) &&
                 copy_file(build + "/tests/textscrn.exe", dir.file("TEXTSCRN.EXE")) &&
                 copy_file(build + "/tests/doshelp.exe", dir.file("DOSHELP.EXE"));
   if (with_dpmi_host)
      copied = copied && copy_file(build + "/CWSDPMI.EXE", dir.file("CWSDPMI.EXE"));
   return copied;
}

std::string dos_batch(const std::vector<std::string> &commands, const std::string &notes,
                      const std::vector<std::string> &prefix)
{
   std::ostringstream batch;
   batch << "@echo off\r\n";
   for (const std::string &line : prefix)
      batch << line << "\r\n";
   for (const std::string &command : commands) {
      std::string lower = command;
      for (char &c : lower)
         c = char(tolower((unsigned char)c));
      const bool program = lower.rfind("testskin", 0) == 0 || lower.rfind("a:\\testskin", 0) == 0;
      if (program)
         batch << "cls\r\n";
      batch << command << "\r\n";
      if (program) {
         note_status(batch, notes);
         batch << notes << "TEXTSCRN " << notes << "SCREEN.TXT\r\n";
      }
   }
   return batch.str();
}

std::vector<int> DosRun::statuses()
{
   std::istringstream in(note("STATUS.TXT"));
   std::vector<int> found;
   int status;
   while (in >> status)
      found.push_back(status);
   return found;
}

std::string DosRun::screen()
{
   const std::string text = note("SCREEN.TXT");
   // DOS ends its lines with CR LF; blank lines at the end say nothing.
   std::string lines;
   for (char c : text)
      if (c != '\r')
         lines += c;
   while (!lines.empty() && lines.back() == '\n')
      lines.pop_back();
   return lines;
}

bool machine_ended(pid_t *pid)
{
   if (*pid <= 0)
      return true;
   int status;
   if (waitpid(*pid, &status, WNOHANG) != *pid)
      return false;
   *pid = -1;
   return true;
}

void stop_machine(pid_t *pid)
{
   if (machine_ended(pid))
      return;
   kill(*pid, SIGKILL);
   waitpid(*pid, nullptr, 0);
   *pid = -1;
}

int frame_mismatches(const unsigned char *rgb, size_t stride, const std::string &file,
                     std::string *first)
{
   const auto *bytes = reinterpret_cast<const unsigned char *>(file.data());
   int wrong = 0;
   for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
         const unsigned char *shown = rgb + y * stride + 3 * x;
         const unsigned char *bgr = bytes + 54 + 4 * bytes[1078 + (height - 1 - y) * width + x];
         bool same = true;
         for (int c = 0; c < 3; c++)
            same = same && shown[c] >> 2 == bgr[2 - c] >> 2;
         if (!same && wrong++ == 0)
            *first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
   return wrong;
}
