// Running the real program for tests: a private virtual X server, a scratch
// directory, and the program started with a chosen standard input.
#ifndef TEST_SKIN_HARNESS_H
#define TEST_SKIN_HARNESS_H

#include <functional>
#include <string>
#include <termios.h>
#include <sys/types.h>
#include <vector>

// A virtual X server of the test's own, never the caller's display.
class Xvfb {
public:
   // Starts it with the given screen (WIDTHxHEIGHTxDEPTH) and further
   // options (-cc 0 for a StaticGray visual, say); display() is empty when
   // it could not start. With an authorization file (made by
   // authorization_file()) it admits only clients that hold its cookie.
   explicit Xvfb(const std::string &screen = "1024x768x24", const std::string &auth = "",
                 const std::vector<std::string> &options = {});
   ~Xvfb();
   const std::string &display() const { return name; }

   void kill_now();  // SIGKILL, as a crash would end it
   void freeze();    // SIGSTOP: it stops answering
   void thaw();

private:
   pid_t pid = -1;
   std::string name;
};

// A stand-in X server on a display number of its own. It counts the
// connections made to it. With a real server to relay to, it answers each
// client with that server's connection setup and then garbage, as a broken
// or hostile server might; or, given a delay, relays each client to it
// faithfully, but each way that many milliseconds later, as a slow link
// (remote X across continents) would. Without one it closes each
// connection at once.
class FakeXServer {
public:
   explicit FakeXServer(const std::string &relay_to = "", int delay_ms = 0);
   ~FakeXServer();
   const std::string &display() const { return name; }
   int connections();  // accepted so far

private:
   pid_t pid = -1;
   int number = -1;
   int count_fd = -1;
   int counted = 0;
   std::string name;
};

// Writes an X authorization file with one cookie, so that a server started
// with it refuses clients that do not hold the cookie. True on success.
bool authorization_file(const std::string &path);

// A fresh directory, removed with everything in it.
class ScratchDir {
public:
   ScratchDir();
   ~ScratchDir();
   const std::string &path() const { return dir; }
   std::string file(const std::string &name) const { return dir + "/" + name; }
   std::vector<std::string> entries() const;

private:
   std::string dir;
};

// A small file system of its own, on a loop device, which can be frozen as
// fsfreeze(8) freezes one: every change to it waits until it thaws.
// mounted() is false where it cannot be made (without root, or loop
// devices). It is thawed, unmounted and removed at its end.
class LoopFileSystem {
public:
   LoopFileSystem();
   ~LoopFileSystem();
   bool mounted() const { return is_mounted; }
   // Where it is not mounted: why, as the step that failed said.
   const std::string &why_not() const { return failure; }
   const std::string &path() const { return mount_point; }
   std::string file(const std::string &name) const { return mount_point + "/" + name; }
   // Its files, but for the file system's own and a run's stdout and stderr.
   std::vector<std::string> entries() const;
   bool freeze();
   bool thaw();

private:
   ScratchDir scratch;
   std::string mount_point;
   bool is_mounted = false;
   std::string failure;
   bool frozen = false;
};

// A file system that refuses to change a file's permission bits, as a FUSE
// or CIFS mount may: bindfs --chmod-deny over a scratch directory, whose
// files (source(), beneath it) can still be given any mode. mounted() is
// false where it cannot be made (no bindfs, or no FUSE).
class ChmodRefusingMount {
public:
   ChmodRefusingMount();
   ~ChmodRefusingMount();
   bool mounted() const { return is_mounted; }
   const std::string &path() const { return mount_point; }
   std::string file(const std::string &name) const { return mount_point + "/" + name; }
   std::string source(const std::string &name) const { return scratch.file("source/" + name); }
   // Where it is not mounted: why, as bindfs said.
   const std::string &why_not() const { return failure; }

private:
   ScratchDir scratch;
   std::string mount_point;
   bool is_mounted = false;
   std::string failure;
};

// A window manager (openbox) on a display, as on a desktop.
class WindowManager {
public:
   explicit WindowManager(const std::string &display);  // waits until it manages windows
   ~WindowManager();
   bool ready() const { return running; }

private:
   ScratchDir scratch;
   pid_t pid = -1;
   bool running = false;
};

// A compositing manager on a display: picom (its xrender backend, with any
// further options, such as its fades) or xcompmgr -c; ready() once it owns
// the screen's _NET_WM_CM_S0 selection.
class Compositor {
public:
   Compositor(const std::string &display, const std::string &which,
              const std::vector<std::string> &options = {});
   ~Compositor();
   bool ready() const { return running; }

private:
   pid_t pid = -1;
   bool running = false;
};

// Another client's window of one colour (8 bits a channel) over a rectangle
// of the screen, raised over every other window when asked.
class CoverWindow {
public:
   CoverWindow(const std::string &display, int x, int y, int w, int h, unsigned rgb);
   ~CoverWindow();
   bool ready() const { return running; }
   bool raise();  // over every window there now; true once the server has done it

private:
   pid_t pid = -1;
   int control = -1, answer = -1;
   bool running = false;
};

// A stand-in window manager that takes every window's map request and never
// maps it, as a window manager that has crashed or ignores requests would.
class NeverMappingWindowManager {
public:
   explicit NeverMappingWindowManager(const std::string &display);  // waits until it manages
   ~NeverMappingWindowManager();
   bool ready() const { return running; }

private:
   pid_t pid = -1;
   bool running = false;
};

// Standard input: /dev/null, a pipe the test holds open, a pipe that held one
// byte and was closed, none at all, an endless one (/dev/zero), /dev/null
// opened for writing only, a new pseudo-terminal whose session the
// program leads, or one that is only its standard input, in a session of
// its own without a controlling terminal (as su -c or setsid leave it).
enum class Stdin { dev_null, held_pipe, one_byte_pipe, closed, endless, write_only, pty, pty_not_controlling };

struct Launch {
   std::string display;  // empty: DISPLAY unset
   std::string cwd;
   Stdin input = Stdin::dev_null;
   long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, or -1
   int ignored_signal = 0;     // a signal ignored from the start, as nohup does
   bool stderr_broken = false; // standard error a pipe nobody reads
   bool stdout_reader_gone = false;  // standard output a pipe whose reader has gone
   std::string stdout_path;          // standard output opened on this file (/dev/full), or empty
   bool stdout_closed = false;       // standard output closed
   bool stderr_on_terminal = false;  // with Stdin::pty, standard error on it too
   long descriptor_limit = -1;  // RLIMIT_NOFILE, with only 0-2 open; or -1
   long stack_limit = -1;       // RLIMIT_STACK in bytes, or -1
   std::string preload;         // libraries to preload (LD_PRELOAD), separated by ":", or empty
   std::string typed_ahead;    // typed at the pseudo-terminal before the start
   // The command; empty runs the program under test.
   std::vector<std::string> command;
   // Extra environment variables, NAME=VALUE.
   std::vector<std::string> environment;
};

// A started program. Standard output and error go to files in cwd.
struct Running {
   pid_t pid = -1;
   int input_fd = -1;  // write end of the held pipe, or the pty's master
   std::string out_file, err_file;
   termios initial_settings = {};  // the pseudo-terminal's, before the start
};

// Starts args (found on PATH) with /dev/null on its standard streams, or its
// standard output on out_fd when that is not -1, and DISPLAY set to display
// when that is not empty. Returns its pid, or -1.
pid_t spawn_quietly(const std::vector<std::string> &args, const std::string &display = "",
                    int out_fd = -1);

// Waits until done() holds, asking every few milliseconds, within a
// generous safety limit. Returns whether it came to hold.
bool wait_until(const std::function<bool()> &done, double limit_seconds = 60);

// Waits until the pseudo-terminal is in key mode (echo off): the program is
// in its wait. False after a generous safety limit.
bool in_key_mode(const Running &run);

#include "support/terminal_settings.h"

Running start_program(const Launch &launch);

// The libraries to preload (separated by ":"), as LD_PRELOAD can name them:
// the dynamic loader splits the variable at spaces too, so a library in a
// path with a space is named through a link in a directory without one,
// kept while the suite runs.
std::string preload_list(const std::string &libraries);

// The program under test, and the project's source directory.
std::string program_path();
std::string source_dir();

// Waits until path exists, within a generous safety limit.
bool appears(const std::string &path);

// Waits until the file at path holds text, within a generous safety limit.
bool file_says(const std::string &path, const std::string &text);

// Processes whose current directory is dir: a program or server started
// there and still running. Waits a while for them to end first.
std::vector<pid_t> processes_left_in(const std::string &dir);

// Waits for the program's end, killing it after a generous safety limit so a
// hung run fails instead of hanging the suite. Returns the wait status.
int wait_program(Running *run, double safety_seconds = 60);

// As wait_program, and reads the pseudo-terminal's settings after the end.
int wait_program(Running *run, termios *settings_after, double safety_seconds = 60);

// Whether it has ended, without waiting; sets *status when it has.
bool program_ended(Running *run, int *status);

// Sends X key events (xdotool key names) until the program ends, as a key
// sent before it reaches its wait is discarded. Returns the wait status.
int press_until_ended(Running *run, const std::string &display, const std::string &keys);

// Runs a command with DISPLAY set to display; returns its exit status, or -1.
int run_command(const std::vector<std::string> &args, const std::string &display);

// Runs xdotool with the given arguments on display.
int xdotool(const std::string &display, const std::vector<std::string> &args);

// Runs a command (with DISPLAY set when display is not empty) and returns
// what it wrote on standard output.
std::string command_output(const std::vector<std::string> &args, const std::string &display = "");

// Why the test cannot have a mount namespace of its own, in which to mount
// what only it sees: "" when it can (as root, where the root directory is
// a mount point, which a chroot's need not be).
std::string mount_namespace_refusal();

// Why a command fails here: "" when it succeeds, else what it said on
// standard error, or its exit status when it said nothing. For a skip's
// reason, which must name the real cause.
std::string failure_of(const std::vector<std::string> &args);

std::string read_file(const std::string &path);

// The sanitizers' options for a run, with extra options added to those the
// suite runs with (NAME=VALUE for Launch::environment), as in
// sanitizer_options("ASAN_OPTIONS", "handle_segv=0").
std::string sanitizer_options(const std::string &variable, const std::string &extra);

// A test-only library or program built beside the suite.
std::string built_file(const std::string &name);

#endif
