// DOSBox for the DOS tests (see dos_machine.h): its C: drive is the working
// directory, its window is on the test's own X server, and keys are X key
// events sent to that window.
#include "support/dos_machine.h"

#include "support/expected_template.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class DosBox : public DosRun {
public:
   DosBox(const std::string &display, const ScratchDir &dir, const std::vector<std::string> &commands,
          const DosSetup &setup);
   ~DosBox() override;
   bool started() override { return pid > 0 && !window().empty(); }
   void key(const std::string &keys) override;
   bool finish(double safety_seconds) override;
   bool finished() override;
   std::string file(const std::string &name) override { return read_file(dir + "/" + name); }
   bool exists(const std::string &name) override { return access((dir + "/" + name).c_str(), F_OK) == 0; }
   bool is_directory(const std::string &name) override
   {
      struct stat st;
      return stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
   }
   // DOSBox keeps a file read-only where its host file cannot be written.
   bool read_only(const std::string &name) override
   {
      struct stat st;
      return stat((dir + "/" + name).c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
   }
   std::vector<std::string> entries() override { return scratch.entries(); }
   bool in_graphics_mode() override;
   int shown_mismatches(const std::string &file, std::string *first) override;
   std::string text_now() override { return ""; }

protected:
   std::string note(const std::string &name) override { return file(name); }

private:
   // DOSBox's window, as an X window id, or "" before it has one.
   std::string window();

   std::string display_name;
   const ScratchDir &scratch;
   std::string dir;
   pid_t pid = -1;
};

DosBox::DosBox(const std::string &display, const ScratchDir &dir_, const std::vector<std::string> &commands,
               const DosSetup &setup)
    : display_name(display), scratch(dir_), dir(dir_.path())
{
   std::ofstream(scratch.file("T.BAT"), std::ios::binary) << dos_batch(commands, "C:\\");
   // DOSBox's own files (its configuration and the like) go to the scratch
   // directory, as its home, and nothing of the machine's is read.
   mkdir((dir + "/.dosbox").c_str(), 0755);
   std::ofstream conf(dir + "/.dosbox/run.conf");
   conf << "[sdl]\noutput=surface\n"
        << "[dosbox]\nmachine=" << (setup.card.empty() ? "svga_s3" : setup.card)
        << "\nmemsize=" << setup.memory_mb << "\n"
        << "[cpu]\ncore=auto\ncycles=max\n"
        << "[mixer]\nnosound=true\n"
        << "[autoexec]\nmount c \"" << dir << "\"\nc:\ncall T.BAT\nexit\n";
   conf.close();
   pid = fork();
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
   stop_machine(&pid);
}

bool DosBox::finished()
{
   return machine_ended(&pid);
}

bool DosBox::finish(double safety_seconds)
{
   if (wait_until([&] { return finished(); }, safety_seconds))
      return true;
   stop_machine(&pid);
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

bool DosBox::in_graphics_mode()
{
   const std::string id = window();
   if (id.empty())
      return false;
   // DOSBox sizes its window to the mode.
   return wait_until([&] {
      const std::string geometry = command_output({"xdotool", "getwindowgeometry", id}, display_name);
      return geometry.find("Geometry: 640x480") != std::string::npos || finished();
   }) && !finished();
}

int DosBox::shown_mismatches(const std::string &file, std::string *first)
{
   const std::string id = window();
   Display *display = id.empty() ? nullptr : XOpenDisplay(display_name.c_str());
   if (!display) {
      *first = "cannot open the display, or DOSBox has no window";
      return width * height;
   }
   int wrong = width * height;
   std::vector<unsigned char> rgb(size_t(width) * height * 3);
   for (int attempt = 0; attempt < 100 && wrong != 0; attempt++) {
      if (attempt > 0)
         usleep(100000);
      XImage *shot = XGetImage(display, std::stoul(id), 0, 0, width, height, AllPlanes, ZPixmap);
      if (!shot) {
         *first = "the window cannot be read, or is not 640x480";
         continue;
      }
      // A 24-bit TrueColor screen, red on top.
      for (int y = 0; y < height; y++)
         for (int x = 0; x < width; x++) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            unsigned char *out = &rgb[(size_t(y) * width + x) * 3];
            out[0] = (pixel >> 16) & 255;
            out[1] = (pixel >> 8) & 255;
            out[2] = pixel & 255;
         }
      XDestroyImage(shot);
      wrong = frame_mismatches(rgb.data(), size_t(width) * 3, file, first);
   }
   XCloseDisplay(display);
   return wrong;
}

}  // namespace

std::unique_ptr<DosRun> start_dosbox(const std::string &display, const ScratchDir &dir,
                                     const std::vector<std::string> &commands, const DosSetup &setup)
{
   return std::make_unique<DosBox>(display, dir, commands, setup);
}
