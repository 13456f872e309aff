// The DOS program run for tests on a DOS machine of the test's own: DOSBox,
// which emulates DOS itself (its shell, its file system, its BIOS), in a
// window on a virtual X server of the test's own; or FreeDOS, a real DOS
// kernel and shell, booted from its floppy in QEMU's PC (SeaBIOS and its
// VGA BIOS), where a DOS behaves as on a DOS PC. make test-dos names the
// DOS build in TEST_SKIN_DOS_BUILD (testskin.exe, CWSDPMI.EXE and the
// helpers of tests/dos/) and the FreeDOS floppy in TEST_SKIN_FREEDOS.
//
// A run is one batch of DOS commands, run in the working directory: the
// test's scratch directory, which DOSBox mounts as C: and FreeDOS gets as a
// floppy of its own in B: (the program, its DPMI host and the helpers are
// on the boot floppy in A:, on the PATH). After each command that runs the
// program (a line that starts with "testskin"), the batch notes its exact
// exit status and what the text screen then shows (standard error cannot
// be redirected on DOS).
#ifndef TEST_SKIN_TESTS_SUPPORT_DOS_MACHINE_H
#define TEST_SKIN_TESTS_SUPPORT_DOS_MACHINE_H

#include "support/harness.h"

#include <memory>
#include <string>
#include <vector>

enum class DosKind { dosbox, freedos };

// "DOSBox" or "FreeDOS".
const char *dos_kind_name(DosKind kind);

// The DOS build to test, or empty with *why set when there is none.
std::string dos_build(std::string *why);

// Whether a kind of machine can run here; *why says why not.
bool dos_machine_available(DosKind kind, std::string *why);

// The machine: its card, memory and, on FreeDOS, its working disk and speed.
struct DosSetup {
   // DOSBox's machine (svga_s3, its default; vesa_nolfb, vesa_oldvbe,
   // vgaonly) or QEMU's card (std, its default; cirrus, vmware; std-1mb, the
   // std card with 1 MB of video memory, as a small machine's card had).
   std::string card;
   int memory_mb = 16;
   bool write_protected = false;  // FreeDOS: the working floppy is write-protected
   bool no_working_disk = false;  // FreeDOS: drive B: holds no disk
   // FreeDOS: QEMU's -icount shift, each instruction 2^N ns of the host's
   // time (7: about 8 million a second, a 386's speed), or 0 for full speed.
   int slowness = 0;
};

class DosRun {
public:
   virtual ~DosRun() = default;
   // Whether the machine started and takes keys.
   virtual bool started() = 0;
   // Types keys, named as xdotool names them (space, a, Return, F1, ctrl+c,
   // ctrl+Break).
   virtual void key(const std::string &keys) = 0;
   // Waits until the batch has run and the machine has ended; false after a
   // generous safety limit (it is then killed).
   virtual bool finish(double safety_seconds = 120) = 0;
   virtual bool finished() = 0;
   // A file of the working directory as it is now, or "" where there is none.
   virtual std::string file(const std::string &name) = 0;
   virtual bool exists(const std::string &name) = 0;
   virtual bool is_directory(const std::string &name) = 0;
   virtual bool read_only(const std::string &name) = 0;
   virtual std::vector<std::string> entries() = 0;
   // Waits until the display is in a 640x480 graphics mode; false when it
   // has not come to it within a while.
   virtual bool in_graphics_mode() = 0;
   // How many pixels of the 640x480 frame shown differ from the file's
   // colour of their index at the palette's 6 bits a channel; looks again
   // for a while until none do. *first describes the first that differs.
   virtual int shown_mismatches(const std::string &file, std::string *first) = 0;
   // What the text screen shows now, or showed when finish() stopped the
   // machine, where the machine can tell (for a failure's message), else "".
   virtual std::string text_now() = 0;

   // What the batch noted: each run's exit status, and the text screen
   // after the last one (without blank lines at its end).
   std::vector<int> statuses();
   std::string screen();

protected:
   // A file the batch wrote for its notes.
   virtual std::string note(const std::string &name) = 0;
};

// Starts a machine of the kind on a batch of commands in dir, which holds
// the DOS build (see copy_dos_build) and whatever else the test put there.
// DOSBox's window goes on display.
std::unique_ptr<DosRun> start_dos(DosKind kind, const std::string &display, const ScratchDir &dir,
                                  const std::vector<std::string> &commands,
                                  const DosSetup &setup = {});

// Copies the DOS build and the helpers into dir, as DOS sees them.
bool copy_dos_build(const std::string &build, const ScratchDir &dir, bool with_dpmi_host = true);

// --- For the machines' own code.

// The batch file: the commands, each run of the program followed by the
// lines that note its status and the text screen in notes (a directory
// such as "C:\"); prefix is run first.
std::string dos_batch(const std::vector<std::string> &commands, const std::string &notes,
                      const std::vector<std::string> &prefix = {});

// Whether the machine's process has ended, reaping it (*pid is then -1);
// and its end by SIGKILL, where it still runs.
bool machine_ended(pid_t *pid);
void stop_machine(pid_t *pid);

// How many pixels of a 640x480 frame of 8-bit RGB triples (row by row,
// top first) differ from the file's colours at 6 bits a channel.
int frame_mismatches(const unsigned char *rgb, size_t stride, const std::string &file,
                     std::string *first);

#endif
