// FreeDOS in QEMU for the DOS tests (see dos_machine.h), on a 486 PC: a
// fresh copy of the FreeDOS boot floppy in A:, with the DOS build on it and
// the batch as its AUTOEXEC.BAT, a fresh floppy in B: with the working
// directory's other files, and a small empty hard disk in C:, as a PC of the
// time had, where the DPMI host keeps its swap file; keys, the shown screen and the
// machine's end through QEMU's machine protocol (QMP). The batch powers the
// machine off at its end through QEMU's isa-debug-exit port. The disks are
// made and read with mtools and mkfs.fat.
#include "support/dos_machine.h"

#include "support/expected_template.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

std::string mkfs_fat();

namespace {

// The programs of the DOS build, which go to the boot floppy.
const char *const build_files[] = {"TESTSKIN.EXE", "CWSDPMI.EXE", "DOSHELP.EXE", "TEXTSCRN.EXE"};

bool is_build_file(const std::string &name)
{
   return std::find_if(std::begin(build_files), std::end(build_files),
                       [&](const char *f) { return name == f; }) != std::end(build_files);
}

// A QMP connection: one JSON command a line, answered by a line with its
// "return" or "error" (events, which come between, are passed over).
class Qmp {
public:
   ~Qmp()
   {
      if (fd >= 0)
         close(fd);
   }
   bool connect(const std::string &path)
   {
      fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
         return false;
      return line().find("\"QMP\"") != std::string::npos &&
             command("{\"execute\": \"qmp_capabilities\"}");
   }
   // Sends a command; true when it was done.
   bool command(const std::string &json)
   {
      const std::string sent = json + "\n";
      if (fd < 0 || write(fd, sent.data(), sent.size()) != ssize_t(sent.size()))
         return false;
      for (;;) {
         const std::string answer = line();
         if (answer.empty())
            return false;
         if (answer.find("\"return\"") != std::string::npos)
            return true;
         if (answer.find("\"error\"") != std::string::npos)
            return false;
      }
   }

private:
   std::string line()
   {
      std::string got;
      char c;
      while (read(fd, &c, 1) == 1) {
         if (c == '\n')
            return got;
         got += c;
      }
      return "";
   }
   int fd = -1;
};

// The hard disk's geometry, which its FAT records and QEMU must give the
// disk as well (FreeDOS reads the disk only when the two agree): 16 heads,
// 63 sectors a track, 20 cylinders, about 10 MB; one FAT16 partition from
// the second track on.
const int heads = 16, sectors = 63, cylinders = 20;
const long disk_sectors = long(heads) * sectors * cylinders;
const long partition_start = sectors;

// Makes the hard disk's image: its master boot record with the one
// partition, and a FAT16 file system in it.
bool make_hard_disk(const std::string &path)
{
   unsigned char mbr[512] = {};
   // A sector's cylinder, head and sector, as the partition table keeps them.
   const auto chs = [](long lba, unsigned char *out) {
      const long cylinder = lba / (heads * sectors);
      out[0] = (unsigned char)(lba / sectors % heads);
      out[1] = (unsigned char)(((cylinder >> 2) & 0xC0) | (lba % sectors + 1));
      out[2] = (unsigned char)(cylinder & 0xFF);
   };
   unsigned char *entry = mbr + 446;
   entry[0] = 0x80;  // active
   chs(partition_start, entry + 1);
   entry[4] = 0x04;  // FAT16, under 32 MB
   chs(disk_sectors - 1, entry + 5);
   const long count = disk_sectors - partition_start;
   for (int i = 0; i < 4; i++) {
      entry[8 + i] = (unsigned char)(partition_start >> (8 * i));
      entry[12 + i] = (unsigned char)(count >> (8 * i));
   }
   mbr[510] = 0x55;
   mbr[511] = 0xAA;
   {
      std::ofstream disk(path, std::ios::binary);
      disk.write(reinterpret_cast<const char *>(mbr), sizeof mbr);
      disk.seekp(disk_sectors * 512 - 1);
      disk.put(0);
      if (!disk)
         return false;
   }
   return run_command({mkfs_fat(), "-F", "16", "-h", std::to_string(partition_start), "-g",
                       std::to_string(heads) + "/" + std::to_string(sectors), "--offset",
                       std::to_string(partition_start), path, std::to_string(count / 2)},
                      "") == 0;
}

// QEMU's key names (qcodes) for a key as xdotool names it: "ctrl+c" is
// ctrl and c together, and Ctrl-Break is ctrl and pause, which QEMU's PS/2
// keyboard sends as the Break key's codes.
std::vector<std::string> qcodes(const std::string &keys)
{
   std::vector<std::string> codes;
   std::istringstream parts(keys);
   std::string part;
   while (std::getline(parts, part, '+')) {
      std::string code = part;
      std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return tolower(c); });
      if (code == "space")
         code = "spc";
      else if (code == "return")
         code = "ret";
      else if (code == "break")
         code = "pause";
      codes.push_back(code);
   }
   return codes;
}

// A PPM (P6) image's size and pixels, as QEMU's screendump writes it.
bool read_ppm(const std::string &bytes, int *w, int *h, size_t *offset)
{
   std::istringstream in(bytes);
   std::string magic;
   int max = 0;
   if (!(in >> magic >> *w >> *h >> max) || magic != "P6" || max != 255)
      return false;
   *offset = size_t(in.tellg()) + 1;
   return bytes.size() >= *offset + size_t(*w) * *h * 3;
}

class FreeDos : public DosRun {
public:
   FreeDos(const ScratchDir &dir, const std::vector<std::string> &commands, const DosSetup &setup);
   ~FreeDos() override;
   bool started() override { return pid > 0 && connected; }
   void key(const std::string &keys) override;
   bool finish(double safety_seconds) override;
   bool finished() override;
   std::string file(const std::string &name) override;
   bool exists(const std::string &name) override;
   bool is_directory(const std::string &name) override;
   bool read_only(const std::string &name) override;
   std::vector<std::string> entries() override;
   bool in_graphics_mode() override;
   int shown_mismatches(const std::string &file, std::string *first) override;
   std::string text_now() override;

protected:
   std::string note(const std::string &name) override;

private:
   // The shown screen, as QEMU dumps it; empty when it cannot.
   std::string screen_dump();

   std::string run;      // the machine's directory: its floppies and dumps
   std::string control;  // a short directory for the QMP socket
   pid_t pid = -1;
   Qmp qmp;
   bool connected = false;
   bool working_disk = true;
   std::string hung_text;  // the text screen when the machine was stopped
   bool seen_text_mode = false;
};

FreeDos::FreeDos(const ScratchDir &dir, const std::vector<std::string> &commands, const DosSetup &setup)
    : run(dir.file(".freedos")), working_disk(!setup.no_working_disk)
{
   // A socket's path is short: the scratch directory may be deep.
   char control_template[] = "/tmp/test_skin_qmp.XXXXXX";
   if (mkdir(run.c_str(), 0755) != 0 || !mkdtemp(control_template))
      return;
   control = control_template;
   const char *floppy = getenv("TEST_SKIN_FREEDOS");
   const std::string a = run + "/A.IMG", b = run + "/B.IMG", c = run + "/C.IMG";

   // The boot floppy, its AUTOEXEC.BAT the batch, and the DOS build on it;
   // the working floppy with the rest.
   if (!floppy || run_command({"sh", "-c", "xz -dc \"$0\" >\"$1\"", floppy, a}, "") != 0)
      return;
   std::vector<std::string> prefix = {"set PATH=A:\\"};
   if (working_disk)
      prefix.push_back("B:");
   std::string batch = dos_batch(commands, "A:\\", prefix);
   batch += "A:\\QUIT\r\n";
   std::ofstream(run + "/AUTOEXEC.BAT", std::ios::binary) << batch;
   // The machine's end: a program of DOS's smallest kind, which needs no
   // DPMI host: out 0xF4, 0 (QEMU's isa-debug-exit), then int 20h.
   const char quit[] = {'\xBA', '\xF4', '\x00', '\xB0', '\x00', '\xEE', '\xCD', '\x20'};
   std::ofstream(run + "/QUIT.COM", std::ios::binary).write(quit, sizeof quit);
   if (run_command({"mcopy", "-o", "-i", a, run + "/AUTOEXEC.BAT", "::AUTOEXEC.BAT"}, "") != 0 ||
       run_command({"mcopy", "-o", "-i", a, run + "/QUIT.COM", "::QUIT.COM"}, "") != 0 ||
       run_command({"mformat", "-C", "-i", b, "-f", "1440", "::"}, "") != 0 || !make_hard_disk(c))
      return;
   for (const std::string &name : dir.entries()) {
      struct stat st;
      if (name[0] == '.' || stat(dir.file(name).c_str(), &st) != 0)
         continue;
      const std::string &image = is_build_file(name) ? a : b;
      if (run_command({"mcopy", "-s", "-o", "-i", image, dir.file(name), "::" + name}, "") != 0)
         return;
   }

   std::vector<std::string> args = {
       "qemu-system-i386", "-cpu", "486", "-display", "none", "-m", std::to_string(setup.memory_mb),
       "-drive", "if=floppy,index=0,format=raw,file=A.IMG", "-boot", "a",
       "-drive", "if=none,id=c,format=raw,file=C.IMG",
       "-device", "ide-hd,drive=c,cyls=" + std::to_string(cylinders) + ",heads=" + std::to_string(heads) +
           ",secs=" + std::to_string(sectors),
       "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04", "-no-reboot", "-nic", "none",
       "-qmp", "unix:" + control + "/qmp,server=on,wait=off"};
   if (working_disk)
      args.insert(args.end(), {"-drive", std::string("if=floppy,index=1,format=raw,file=B.IMG") +
                                             (setup.write_protected ? ",readonly=on" : "")});
   else
      args.insert(args.end(), {"-drive", "if=floppy,index=1"});
   const std::string card = setup.card.empty() ? "std" : setup.card;
   if (card == "std-1mb")
      args.insert(args.end(), {"-vga", "none", "-device", "VGA,vgamem_mb=1"});
   else
      args.insert(args.end(), {"-vga", card});
   if (setup.slowness > 0)
      args.insert(args.end(), {"-icount", "shift=" + std::to_string(setup.slowness) + ",align=on"});

   pid = fork();
   if (pid == 0) {
      // QEMU is given its files by paths from its run directory, so that no
      // character of the scratch directory's path reaches its option parser.
      if (chdir(run.c_str()) != 0)
         _exit(126);
      const int log = open("qemu.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
      dup2(log, 1);
      dup2(log, 2);
      std::vector<char *> argv;
      for (std::string &arg : args)
         argv.push_back(&arg[0]);
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
   }
   connected = wait_until([&] { return qmp.connect(control + "/qmp") || finished(); }, 30) &&
               !finished();
}

FreeDos::~FreeDos()
{
   stop_machine(&pid);
   if (!control.empty()) {
      unlink((control + "/qmp").c_str());
      rmdir(control.c_str());
   }
}

bool FreeDos::finished()
{
   return machine_ended(&pid);
}

bool FreeDos::finish(double safety_seconds)
{
   if (wait_until([&] { return finished(); }, safety_seconds))
      return true;
   hung_text = text_now();
   stop_machine(&pid);
   return false;
}

void FreeDos::key(const std::string &keys)
{
   std::string json = "{\"execute\": \"send-key\", \"arguments\": {\"keys\": [";
   const std::vector<std::string> codes = qcodes(keys);
   for (size_t i = 0; i < codes.size(); i++)
      json += (i ? ", " : "") + std::string("{\"type\": \"qcode\", \"data\": \"") + codes[i] + "\"}";
   json += "]}}";
   qmp.command(json);
}

std::string FreeDos::file(const std::string &name)
{
   if (!working_disk)
      return "";
   return command_output({"mcopy", "-n", "-i", run + "/B.IMG", "::" + name, "-"});
}

bool FreeDos::exists(const std::string &name)
{
   return working_disk && run_command({"mdir", "-b", "-i", run + "/B.IMG", "::" + name}, "") == 0;
}

bool FreeDos::is_directory(const std::string &name)
{
   return working_disk &&
          command_output({"mdir", "-i", run + "/B.IMG", "::" + name}).find("Directory for ::/" + name) !=
              std::string::npos;
}

bool FreeDos::read_only(const std::string &name)
{
   // mattrib shows the attributes' letters before the name.
   const std::string shown = working_disk ? command_output({"mattrib", "-i", run + "/B.IMG", "::" + name}) : "";
   const size_t at = shown.find("::/");
   return at != std::string::npos && shown.substr(0, at).find('R') != std::string::npos;
}

std::vector<std::string> FreeDos::entries()
{
   std::vector<std::string> names;
   if (!working_disk)
      return names;
   std::istringstream listing(command_output({"mdir", "-b", "-i", run + "/B.IMG", "::"}));
   std::string line;
   while (std::getline(listing, line)) {
      if (line.rfind("::/", 0) != 0)
         continue;
      line.erase(0, 3);
      while (!line.empty() && (line.back() == '/' || line.back() == '\r'))
         line.pop_back();
      names.push_back(line);
   }
   return names;
}

std::string FreeDos::note(const std::string &name)
{
   return command_output({"mcopy", "-n", "-i", run + "/A.IMG", "::" + name, "-"});
}

std::string FreeDos::screen_dump()
{
   const std::string dump = run + "/screen.ppm";
   unlink(dump.c_str());
   if (!qmp.command("{\"execute\": \"screendump\", \"arguments\": {\"filename\": \"screen.ppm\"}}"))
      return "";
   return read_file(dump);
}

std::string FreeDos::text_now()
{
   if (pid <= 0)
      return hung_text;
   int w = 0, h = 0;
   size_t offset;
   if (read_ppm(screen_dump(), &w, &h, &offset) && w == width && h == height)
      return "(a 640x480 graphics mode)\n";
   // The colour text mode's 80x25 characters, each with its attribute.
   const std::string dump = run + "/text.bin";
   unlink(dump.c_str());
   if (!qmp.command("{\"execute\": \"pmemsave\", \"arguments\": "
                    "{\"val\": 753664, \"size\": 4000, \"filename\": \"text.bin\"}}"))
      return "";
   const std::string cells = read_file(dump);
   std::string text;
   for (size_t row = 0; row < 25 && cells.size() >= 4000; row++) {
      std::string line;
      for (size_t column = 0; column < 80; column++)
         line += cells[2 * (80 * row + column)];
      line.erase(line.find_last_not_of(" ") + 1);
      text += line + "\n";
   }
   return text;
}

bool FreeDos::in_graphics_mode()
{
   // The machine shows 640x480 before its BIOS has set the text mode, in
   // which DOS boots: the program's mode is one that comes after that.
   return wait_until([&] {
      if (finished())
         return true;
      int w = 0, h = 0;
      size_t offset;
      if (!read_ppm(screen_dump(), &w, &h, &offset))
         return false;
      seen_text_mode = seen_text_mode || w != width || h != height;
      return seen_text_mode && w == width && h == height;
   }) && !finished();
}

int FreeDos::shown_mismatches(const std::string &file, std::string *first)
{
   int wrong = width * height;
   for (int attempt = 0; attempt < 100 && wrong != 0; attempt++) {
      if (attempt > 0)
         usleep(100000);
      const std::string dump = screen_dump();
      int w = 0, h = 0;
      size_t offset = 0;
      if (!read_ppm(dump, &w, &h, &offset) || w != width || h != height) {
         *first = "the screen is not in a 640x480 mode";
         continue;
      }
      wrong = frame_mismatches(reinterpret_cast<const unsigned char *>(dump.data()) + offset,
                               size_t(width) * 3, file, first);
   }
   return wrong;
}

}  // namespace

std::string mkfs_fat()
{
   // Where a user's PATH has no sbin, as a Debian user's has not.
   for (const char *path : {"/usr/sbin/mkfs.fat", "/sbin/mkfs.fat"})
      if (access(path, X_OK) == 0)
         return path;
   return "mkfs.fat";
}

std::unique_ptr<DosRun> start_freedos(const ScratchDir &dir, const std::vector<std::string> &commands,
                                      const DosSetup &setup)
{
   return std::make_unique<FreeDos>(dir, commands, setup);
}
