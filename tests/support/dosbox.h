// The DOS program run for tests: DOSBox on a virtual X server of the
// test's own, its C: drive a scratch directory that holds the DOS build
// (make test-dos names it in TEST_SKIN_DOS_BUILD: testskin.exe, CWSDPMI.EXE
// and the helpers of tests/dos/), and one batch file run in it.
#ifndef TEST_SKIN_TESTS_SUPPORT_DOSBOX_H
#define TEST_SKIN_TESTS_SUPPORT_DOSBOX_H

#include "support/harness.h"

#include <string>
#include <vector>

// The DOS build to test, or empty with *why set when there is none.
std::string dos_build(std::string *why);

// A DOS machine as DOSBox emulates it.
struct DosMachine {
   std::string machine = "svga_s3";  // the card: svga_s3, vesa_nolfb, vesa_oldvbe, vgaonly
   int memsize = 16;                  // in MB
};

// One run of DOSBox in its own window on display: it runs commands as a
// batch file on drive C: (dir, the test's scratch directory), then exits.
// After each command that runs the program (a line that starts with
// "testskin"), the batch notes the exact exit status in STATUS.TXT, one
// line per such command, and what the text screen shows in SCREEN.TXT (the
// last such command's: standard error cannot be redirected on DOS).
class DosBox {
public:
   DosBox(const std::string &display, const ScratchDir &dir, const std::vector<std::string> &commands,
          const DosMachine &machine = {});
   ~DosBox();
   bool started() const { return pid > 0; }

   // Sends X key events (xdotool key names) to DOSBox's window.
   void key(const std::string &keys);
   // Waits until DOSBox has run the batch and exited; false after a
   // generous safety limit (it is then killed).
   bool finish(double safety_seconds = 60);
   bool finished();
   // DOSBox's window, as an X window id, or "" before it has one.
   std::string window();

   // What the batch noted.
   std::vector<int> statuses() const;
   std::string screen() const;

private:
   std::string display_name;
   std::string dir;
   pid_t pid = -1;
};

// Copies the DOS build and the helpers into dir, as DOS sees them.
bool copy_dos_build(const std::string &build, const ScratchDir &dir, bool with_dpmi_host = true);

// How many pixels of the 640x480 frame in window differ from the file's
// colour of their index at the palette's 6 bits a channel; looks again for
// a while until none do. *first describes the first that differs.
int dos_window_mismatches(const std::string &display, const std::string &window,
                          const std::string &file, std::string *first);

#endif
