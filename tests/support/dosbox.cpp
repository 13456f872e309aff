// DOSBox for the DOS tests; see the header.
#include "support/dosbox.h"

#include "support/expected_template.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The batch's lines that note a run's exact exit status: DOS's shell tells
// only whether it is at least N, and a redirection on a false IF line still
// empties its file, so each status appends.
void note_status(std::ofstream &batch)
{
   // Each line asks for "at least N but not N + 1", so one line alone matches: status 3 passes
   // "errorlevel 3" and "not errorlevel 4". 255 is the highest status, so its line needs no upper
   // test.
   for (int status = 0; status < 255; status++)
      batch << "if errorlevel " << status << " if not errorlevel " << status + 1 << " echo "
            << status << ">>STATUS.TXT\r\n";
   batch << "if errorlevel 255 echo 255>>STATUS.TXT\r\n";
}

bool copy_file(const std::string &from, const std::string &to)
{
   std::ifstream in(from, std::ios::binary);
   std::ofstream out(to, std::ios::binary);
   // An empty source also counts as a failure, since inserting no characters sets out's failbit.
   out << in.rdbuf();
   return in && out;
}

}  // namespace

// An empty variable counts as unset. Just testskin.exe is looked for here; a missing helper shows
// up later, when copy_dos_build() returns false.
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

// Writes the batch and the configuration, then starts DOSBox in a child process and returns
// without waiting for it. The object keeps the directory's path, not the directory, which has to
// stay in place until statuses() and screen() have been read.
DosBox::DosBox(const std::string &display, const ScratchDir &scratch,
               const std::vector<std::string> &commands, const DosMachine &machine)
    : display_name(display), dir(scratch.path())
{
   std::ofstream batch(scratch.file("T.BAT"), std::ios::binary);
   batch << "@echo off\r\n";
   for (const std::string &command : commands) {
      // Matches at the very start of the line and in lower case, so a command with a path in front
      // gets no status line. The screen is cleared first so that SCREEN.TXT holds nothing from
      // earlier commands.
      const bool program = command.rfind("testskin", 0) == 0;
      if (program)
         batch << "cls\r\n";
      batch << command << "\r\n";
      if (program) {
         // The status has to be noted before textscrn runs, because that program's own exit status
         // replaces it.
         note_status(batch);
         batch << "textscrn SCREEN.TXT\r\n";
      }
   }
   batch.close();
   // DOSBox's own files (its configuration and the like) go to the scratch
   // directory, as its home, and nothing of the machine's is read.
   mkdir((dir + "/.dosbox").c_str(), 0755);
   std::ofstream conf(dir + "/.dosbox/run.conf");
   // T.BAT is run with CALL so that control comes back to the exit line; without it the shell
   // would not return here after the batch.
   conf << "[sdl]\noutput=surface\n"
        << "[dosbox]\nmachine=" << machine.machine << "\nmemsize=" << machine.memsize << "\n"
        << "[cpu]\ncore=auto\ncycles=max\n"
        << "[mixer]\nnosound=true\n"
        << "[autoexec]\nmount c \"" << dir << "\"\nc:\ncall T.BAT\nexit\n";
   // Flushes the file before the fork, so DOSBox finds it complete.
   conf.close();
   pid = fork();
   // The child leaves by exec or _exit, so it runs none of the test process's exit handlers. A
   // failed exec shows up as a child that ended at once, which started() does not reveal.
   if (pid == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      setenv("HOME", (dir + "/.dosbox").c_str(), 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      const std::string conf_path = dir + "/.dosbox/run.conf";
      if (chdir((dir + "/.dosbox").c_str()) != 0)
         _exit(126);
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execlp("dosbox", "dosbox", "-conf", conf_path.c_str(), "-exit", static_cast<char *>(nullptr));
      _exit(127);
   }
}

DosBox::~DosBox()
{
   if (pid > 0 && !finished()) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
   }
}

// Reaps the child once it has ended. Setting pid to -1 keeps later calls from waiting for or
// killing a process number that may have been reused; it also makes started() return false from
// then on.
bool DosBox::finished()
{
   if (pid <= 0)
      return true;
   int status;
   if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return true;
   }
   return false;
}

// True means just that the process is gone, also when it could not be started; what the batch did
// has to be read from statuses() and screen().
bool DosBox::finish(double safety_seconds)
{
   if (wait_until([&] { return finished(); }, safety_seconds))
      return true;
   kill(pid, SIGKILL);
   waitpid(pid, nullptr, 0);
   pid = -1;
   return false;
}

std::string DosBox::window()
{
   std::string id;
   // Also stops when DOSBox has ended, so a failed start does not use up the whole wait.
   wait_until([&] {
      id = command_output({"xdotool", "search", "--name", "DOSBox"}, display_name);
      return !id.empty() || finished();
   });
   return id.substr(0, id.find('\n'));
}

void DosBox::key(const std::string &keys)
{
   const std::string id = window();
   if (id.empty())
      return;
   // The key goes to whichever window has the focus, so the focus must have arrived before it is
   // sent.
   xdotool(display_name, {"windowfocus", "--sync", id});
   xdotool(display_name, {"key", keys});
}

std::vector<int> DosBox::statuses() const
{
   std::istringstream in(read_file(dir + "/STATUS.TXT"));
   std::vector<int> found;
   int status;
   while (in >> status)
      found.push_back(status);
   return found;
}

std::string DosBox::screen() const
{
   std::string text = read_file(dir + "/SCREEN.TXT");
   // DOS ends its lines with CR LF; blank lines at the end say nothing.
   std::string lines;
   for (char c : text)
      if (c != '\r')
         lines += c;
   // Trims from the end alone, so blank lines between texts are kept.
   while (!lines.empty() && lines.back() == '\n')
      lines.pop_back();
   return lines;
}

// Compares up to 100 captures, a tenth of a second apart, and returns the last count. window must
// be a number, as std::stoul throws on an empty string. On a result of 0, *first may still
// describe an earlier attempt.
int dos_window_mismatches(const std::string &display_name, const std::string &window,
                          const std::string &file, std::string *first)
{
   Display *display = XOpenDisplay(display_name.c_str());
   if (!display) {
      *first = "cannot open the display";
      return width * height;
   }
   const auto *bytes = reinterpret_cast<const unsigned char *>(file.data());
   int wrong = width * height;
   for (int attempt = 0; attempt < 100 && wrong != 0; attempt++) {
      if (attempt > 0)
         usleep(100000);
      XImage *shot = XGetImage(display, std::stoul(window), 0, 0, width, height, AllPlanes, ZPixmap);
      if (!shot) {
         *first = "the window cannot be read, or is not 640x480";
         continue;
      }
      // A 24-bit TrueColor screen, red on top: each channel's top 6 bits are
      // the palette's level, as the file's 8-bit value's are.
      wrong = 0;
      for (int y = 0; y < height; y++)
         for (int x = 0; x < width; x++) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            // The palette starts at byte 54 with four bytes an entry, blue first, and the pixels
            // at 1078 with the bottom row first, so y = 0 is read from the last 640 bytes.
            const unsigned char *bgr = bytes + 54 + 4 * bytes[1078 + (height - 1 - y) * width + x];
            const unsigned shown[3] = {unsigned(pixel >> 16) & 255, unsigned(pixel >> 8) & 255,
                                       unsigned(pixel) & 255};
            bool same = true;
            // Level 20 is stored in the file as 80; a screen that shows it as 80 or 81 gives 20
            // again after the shift, so rounding in the low two bits does not count.
            for (int c = 0; c < 3; c++)
               same = same && shown[c] >> 2 == unsigned(bgr[2 - c]) >> 2;
            if (!same && wrong++ == 0)
               *first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
         }
      XDestroyImage(shot);
   }
   XCloseDisplay(display);
   return wrong;
}
