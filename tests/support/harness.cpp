// Test harness for whole-program runs.
#include "support/harness.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <utmp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if !defined(TEST_SKIN_PROGRAM) || !defined(TEST_SKIN_SOURCE_DIR)
#error "TEST_SKIN_PROGRAM and TEST_SKIN_SOURCE_DIR must name the program and the project"
#endif

namespace {

// A test that types into a run which has already ended (by a fault under
// test) gets EPIPE and says so, rather than dying of SIGPIPE with no word.
// Every program started gets the signal back at its default.
const bool pipe_signal_ignored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;

using Clock = std::chrono::steady_clock;

void sleep_ms(int ms)
{
   std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Puts the open file descriptor "from" in place of "to".
void move_fd(int from, int to)
{
   // When the target number was free, open may have returned that very number; closing "from"
   // would then close the descriptor just put in place.
   if (from != to) {
      dup2(from, to);
      close(from);
   }
}

// The pointers lead into the strings of args, so args must outlive the result and stay unchanged
// while it is used. The closing null is what the exec calls need to find the end.
std::vector<char *> argv_of(const std::vector<std::string> &args)
{
   std::vector<char *> argv;
   for (const auto &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
   argv.push_back(nullptr);
   return argv;
}

}  // namespace

pid_t spawn_quietly(const std::vector<std::string> &args, const std::string &display, int out_fd)
{
   const pid_t pid = fork();
   if (pid == 0) {
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(out_fd >= 0 ? out_fd : devnull, 1);
      dup2(devnull, 2);
      if (!display.empty())
         setenv("DISPLAY", display.c_str(), 1);
      signal(SIGPIPE, SIG_DFL);
      execvp(args[0].c_str(), argv_of(args).data());
      _exit(127);
   }
   return pid;
}

// Tests the condition before the clock, so done runs at least once even with a limit of 0. The
// limit is looked at only between calls: a slow done can make the wait longer than asked.
bool wait_until(const std::function<bool()> &done, double limit_seconds)
{
   const auto limit = Clock::now() + std::chrono::duration<double>(limit_seconds);
   while (!done()) {
      if (Clock::now() > limit)
         return false;
      sleep_ms(5);
   }
   return true;
}

// Starts a server that picks its own display number and reports it through a pipe. On failure name
// gets no display number, so callers can tell by it.
Xvfb::Xvfb(const std::string &screen, const std::string &auth,
           const std::vector<std::string> &options)
{
   int fds[2];
   if (pipe(fds) != 0)
      return;
   std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                    screen, "-nolisten", "tcp", "-noreset"};
   if (!auth.empty()) {
      args.push_back("-auth");
      args.push_back(auth);
   }
   args.insert(args.end(), options.begin(), options.end());
   pid = spawn_quietly(args);
   // Only the server may hold the writing end now: if it dies before reporting, the read below
   // meets the end of the pipe instead of blocking for good.
   close(fds[1]);
   // Xvfb writes the display number once it accepts connections.
   std::string number;
   char c;
   while (read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
   close(fds[0]);
   // The text "99" read before the newline becomes the display name ":99".
   if (!number.empty())
      name = ":" + number;
}

Xvfb::~Xvfb()
{
   if (pid > 0) {
      // A server stopped by freeze would not act on SIGTERM until continued, and waitpid would
      // block.
      kill(pid, SIGCONT);
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
   }
}

void Xvfb::kill_now()
{
   if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      // Keeps the destructor from signalling or waiting for a pid that has already been reaped and
      // may belong to another process.
      pid = -1;
   }
}

// The stopped server keeps its connections open but answers nothing, so clients see a hang rather
// than a lost connection.
void Xvfb::freeze()
{
   kill(pid, SIGSTOP);
}

void Xvfb::thaw()
{
   kill(pid, SIGCONT);
}

ScratchDir::ScratchDir()
{
   char name[] = "/tmp/test_skin_run.XXXXXX";
   // mkdtemp fills in the X's in place. When it fails dir stays empty, and the destructor then
   // removes nothing.
   if (mkdtemp(name))
      dir = name;
}

ScratchDir::~ScratchDir()
{
   if (!dir.empty()) {
      const std::string command = "rm -rf '" + dir + "'";
      if (system(command.c_str()) != 0) {
      }
   }
}

LoopFileSystem::LoopFileSystem()
{
   if (scratch.path().empty())
      return;
   const std::string image = scratch.file("image");
   mount_point = scratch.file("mounted");
   if (mkdir(mount_point.c_str(), 0755) != 0) {
      failure = mount_point + ": " + strerror(errno);
      return;
   }
   for (const std::vector<std::string> &step : std::vector<std::vector<std::string>>{
           {"truncate", "-s", "16M", image}, {"mkfs.ext4", "-q", "-F", image}, {"mount", "-o", "loop", image, mount_point}})
      if (!(failure = failure_of(step)).empty())
         return;
   is_mounted = true;
}

LoopFileSystem::~LoopFileSystem()
{
   // Thawed before unmounting, since writes to a frozen file system block. If the plain unmount
   // fails, as when something still uses it, the lazy one detaches it from the tree at once.
   thaw();
   if (is_mounted && run_command({"umount", mount_point}, "") != 0)
      run_command({"umount", "--lazy", mount_point}, "");
}

ChmodRefusingMount::ChmodRefusingMount()
{
   if (scratch.path().empty())
      return;
   mount_point = scratch.file("mounted");
   if (mkdir(scratch.file("source").c_str(), 0755) != 0 || mkdir(mount_point.c_str(), 0755) != 0)
      failure = scratch.path() + ": " + strerror(errno);
   else
      failure = failure_of({"bindfs", "--chmod-deny", scratch.file("source"), mount_point});
   is_mounted = failure.empty();
}

ChmodRefusingMount::~ChmodRefusingMount()
{
   if (is_mounted && run_command({"fusermount3", "-u", mount_point}, "") != 0 &&
       run_command({"umount", mount_point}, "") != 0)
      run_command({"umount", "--lazy", mount_point}, "");
}

bool LoopFileSystem::freeze()
{
   // Only a successful freeze is recorded, so a thaw after a failed one runs no command and
   // reports success.
   frozen = is_mounted && run_command({"fsfreeze", "--freeze", mount_point}, "") == 0;
   return frozen;
}

bool LoopFileSystem::thaw()
{
   // frozen stays true when the command fails, so a later call, the destructor's included, tries
   // again.
   if (frozen)
      frozen = run_command({"fsfreeze", "--unfreeze", mount_point}, "") != 0;
   return !frozen;
}

std::vector<std::string> LoopFileSystem::entries() const
{
   std::vector<std::string> names;
   if (DIR *d = opendir(mount_point.c_str())) {
      while (dirent *e = readdir(d)) {
         const std::string n = e->d_name;
         // lost+found comes from mkfs.ext4, and stdout and stderr are the files start_program
         // makes in the run's directory; what remains was left by the program under test.
         if (n != "." && n != ".." && n != "lost+found" && n != "stdout" && n != "stderr")
            names.push_back(n);
      }
      closedir(d);
   }
   return names;
}

std::vector<std::string> ScratchDir::entries() const
{
   std::vector<std::string> names;
   if (DIR *d = opendir(dir.c_str())) {
      while (dirent *e = readdir(d)) {
         const std::string n = e->d_name;
         if (n != "." && n != ".." && n != "stdout" && n != "stderr")
            names.push_back(n);
      }
      closedir(d);
   }
   return names;
}

// The loader splits LD_PRELOAD at spaces as well as colons, so a path with a blank is replaced by
// a link whose name has none: "/a b/x.so:/c.so" becomes the link "0.so" in the scratch directory,
// a colon, and "/c.so". The directory is static because the started programs need the links after
// this returns.
std::string preload_list(const std::string &libraries)
{
   static ScratchDir links;
   std::string list;
   size_t start = 0;
   // After the last entry start is size + 1, which ends the loop. An empty list gives one empty
   // entry, which is skipped, and so an empty result.
   for (int n = 0; start <= libraries.size(); n++) {
      const size_t end = std::min(libraries.find(':', start), libraries.size());
      std::string library = libraries.substr(start, end - start);
      start = end + 1;
      if (library.empty())
         continue;
      if (library.find_first_of(" \t") != std::string::npos) {
         const std::string link = links.file(std::to_string(n) + ".so");
         // The directory is shared by all calls, so an earlier one may have left a link with this
         // number, and symlink does not replace an existing name.
         unlink(link.c_str());
         if (symlink(library.c_str(), link.c_str()) == 0)
            library = link;
      }
      list += (list.empty() ? "" : ":") + library;
   }
   return list;
}

Running start_program(const Launch &launch)
{
   Running run;
   run.out_file = launch.cwd + "/stdout";
   run.err_file = launch.cwd + "/stderr";

   int pipe_fds[2] = {-1, -1};
   if (launch.input == Stdin::held_pipe && pipe(pipe_fds) != 0)
      return run;
   int err_pipe[2] = {-1, -1};
   if (launch.stderr_broken && pipe(err_pipe) != 0)
      return run;
   // With a preloaded library the sanitizers' runtime would refuse to come
   // after it: the run's ASAN_OPTIONS (its own, or the suite's) say to let it.
   const std::string preload = preload_list(launch.preload);
   std::vector<std::string> environment = launch.environment;
   if (!launch.preload.empty()) {
      const std::string name = "ASAN_OPTIONS=";
      auto own = std::find_if(environment.rbegin(), environment.rend(),
                              [&](const std::string &v) { return v.rfind(name, 0) == 0; });
      if (own == environment.rend())
         environment.push_back(sanitizer_options("ASAN_OPTIONS", "verify_asan_link_order=0"));
      else
         *own += (own->size() > name.size() ? ":" : "") + std::string("verify_asan_link_order=0");
   }

   if (launch.input == Stdin::one_byte_pipe &&
       (pipe(pipe_fds) != 0 || write(pipe_fds[1], "\n", 1) != 1))
      return run;

   int master = -1, slave = -1;
   const bool pty = launch.input == Stdin::pty || launch.input == Stdin::pty_not_controlling;
   if (pty) {
      if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
         return run;
      tcgetattr(master, &run.initial_settings);
      if (write(master, launch.typed_ahead.data(), launch.typed_ahead.size()) !=
          ssize_t(launch.typed_ahead.size()))
         return run;
   }
   // Closed in the child by its exec, so that the program runs when this
   // returns, and a signal sent then reaches the program, not this copy.
   int exec_pipe[2];
   if (pipe2(exec_pipe, O_CLOEXEC) != 0)
      return run;
   const pid_t pid = fork();
   if (pid == 0) {
      close(exec_pipe[0]);
      if (chdir(launch.cwd.c_str()) != 0)
         _exit(126);
      // Output first: a closed standard input must stay closed.
      int gone[2];
      if (launch.stdout_reader_gone && pipe(gone) == 0) {
         close(gone[0]);
         move_fd(gone[1], 1);
      } else if (!launch.stdout_path.empty()) {
         move_fd(open(launch.stdout_path.c_str(), O_WRONLY), 1);
      } else if (launch.stdout_closed) {
         close(1);
      } else {
         move_fd(open(run.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      }
      if (launch.stderr_broken) {
         close(err_pipe[0]);
         move_fd(err_pipe[1], 2);
      } else {
         move_fd(open(run.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      }
      switch (launch.input) {
      case Stdin::dev_null:
         move_fd(open("/dev/null", O_RDONLY), 0);
         break;
      case Stdin::endless:
         move_fd(open("/dev/zero", O_RDONLY), 0);
         break;
      case Stdin::write_only:
         move_fd(open("/dev/null", O_WRONLY), 0);
         break;
      case Stdin::held_pipe:
      case Stdin::one_byte_pipe:
         close(pipe_fds[1]);
         move_fd(pipe_fds[0], 0);
         break;
      case Stdin::closed:
         close(0);
         break;
      case Stdin::pty:
         close(master);
         // login_tty makes the terminal standard output and error too.
         {
            const int out = dup(1), err = dup(2);
            if (login_tty(slave) != 0)
               _exit(125);
            dup2(out, 1);
            if (!launch.stderr_on_terminal)
               dup2(err, 2);
            close(out);
            close(err);
         }
         break;
      case Stdin::pty_not_controlling:
         close(master);
         if (setsid() < 0)
            _exit(125);
         move_fd(slave, 0);
         break;
      }
      if (launch.display.empty())
         unsetenv("DISPLAY");
      else
         setenv("DISPLAY", launch.display.c_str(), 1);
      if (launch.stack_limit >= 0) {
         struct rlimit limit = {static_cast<rlim_t>(launch.stack_limit),
                                static_cast<rlim_t>(launch.stack_limit)};
         setrlimit(RLIMIT_STACK, &limit);
      }
      if (launch.file_size_limit >= 0) {
         struct rlimit limit = {static_cast<rlim_t>(launch.file_size_limit),
                                static_cast<rlim_t>(launch.file_size_limit)};
         setrlimit(RLIMIT_FSIZE, &limit);
      }
      if (!preload.empty())
         setenv("LD_PRELOAD", preload.c_str(), 1);
      for (const std::string &variable : environment)
         putenv(const_cast<char *>(variable.c_str()));
      if (launch.descriptor_limit >= 0) {
         // Only the standard streams, and the pipe the exec closes.
         if (exec_pipe[1] > 3)
            close_range(3, exec_pipe[1] - 1, 0);
         close_range(exec_pipe[1] + 1, ~0U, 0);
         struct rlimit limit = {static_cast<rlim_t>(launch.descriptor_limit),
                                static_cast<rlim_t>(launch.descriptor_limit)};
         setrlimit(RLIMIT_NOFILE, &limit);
      }
      // Nothing blocked, every signal at its default, no core files.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int sig = 1; sig < NSIG; sig++)
         signal(sig, sig == launch.ignored_signal ? SIG_IGN : SIG_DFL);
      const struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      if (launch.command.empty())
         execl(TEST_SKIN_PROGRAM, TEST_SKIN_PROGRAM, static_cast<char *>(nullptr));
      else
         execvp(launch.command[0].c_str(), argv_of(launch.command).data());
      _exit(127);
   }
   close(exec_pipe[1]);
   char byte;
   while (read(exec_pipe[0], &byte, 1) < 0 && errno == EINTR) {
   }
   close(exec_pipe[0]);
   if (launch.stderr_broken) {
      close(err_pipe[0]);
      close(err_pipe[1]);
   }
   run.pid = pid;
   if (slave >= 0)
      close(slave);
   if (launch.input == Stdin::one_byte_pipe) {
      close(pipe_fds[0]);
      close(pipe_fds[1]);
   } else if (launch.input == Stdin::held_pipe) {
      close(pipe_fds[0]);
      run.input_fd = pipe_fds[1];
   } else if (pty) {
      run.input_fd = master;
   }
   return run;
}

// Reaps the program at most once. Later calls return true and leave status untouched, so a caller
// must keep the value from the first.
bool program_ended(Running *run, int *status)
{
   if (run->pid <= 0)
      return true;
   if (waitpid(run->pid, status, WNOHANG) != run->pid)
      return false;
   run->pid = -1;
   if (run->input_fd >= 0)
      close(run->input_fd);
   run->input_fd = -1;
   return true;
}

// Returns the raw wait status, to be taken apart with WIFEXITED and the like, or -1 when time ran
// out and the program was killed. A run that had already been reaped, or never started, also gives
// -1.
int wait_program(Running *run, double safety_seconds)
{
   int status = -1;
   if (wait_until([&] { return program_ended(run, &status); }, safety_seconds))
      return status;
   kill(run->pid, SIGKILL);
   waitpid(run->pid, &status, 0);
   run->pid = -1;
   return -1;
}

int wait_program(Running *run, termios *settings_after, double safety_seconds)
{
   // program_ended closes input_fd, so a copy of the master is needed to read the terminal
   // settings the program left behind.
   const int master = dup(run->input_fd);
   const int status = wait_program(run, safety_seconds);
   if (tcgetattr(master, settings_after) != 0)
      *settings_after = {};
   close(master);
   return status;
}

int press_until_ended(Running *run, const std::string &display, const std::string &keys)
{
   int status = -1;
   const bool ended = wait_until([&] {
      if (program_ended(run, &status))
         return true;
      xdotool(display, {"key", keys});
      return wait_until([&] { return program_ended(run, &status); }, 0.2);
   });
   // With a limit of 0 this looks once more for an end and otherwise kills the program.
   return ended ? status : wait_program(run, 0.0);
}

namespace {

// Runs args quietly (see spawn_quietly) and returns its exit status, or -1.
int run_command_to(const std::vector<std::string> &args, const std::string &display, int out_fd)
{
   const pid_t pid = spawn_quietly(args, display, out_fd);
   int status = -1;
   if (pid < 0 || waitpid(pid, &status, 0) != pid)
      return -1;
   // A command ended by a signal has no exit status and counts as -1, the same as one that could
   // not be started or waited for.
   return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int xdotool(const std::string &display, const std::vector<std::string> &args)
{
   std::vector<std::string> command = {"xdotool"};
   command.insert(command.end(), args.begin(), args.end());
   return run_command(command, display);
}

int run_command(const std::vector<std::string> &args, const std::string &display)
{
   return run_command_to(args, display, -1);
}

WindowManager::WindowManager(const std::string &display)
{
   // openbox runs its --startup command once it manages windows. (A window
   // made earlier, while it still starts up, can hang the library, which
   // waits for its window to be mapped.)
   const std::string ready = scratch.file("ready");
   pid = spawn_quietly({"openbox", "--startup", "touch " + ready}, display);
   running = appears(ready);
}

WindowManager::~WindowManager()
{
   if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
   }
}

Compositor::Compositor(const std::string &display, const std::string &which,
                       const std::vector<std::string> &options)
{
   if (which == "picom") {
      std::vector<std::string> command = {"picom", "--backend", "xrender", "--config", "/dev/null"};
      command.insert(command.end(), options.begin(), options.end());
      pid = spawn_quietly(command, display);
   } else
      pid = spawn_quietly({"xcompmgr", "-c"}, display);
   Display *d = XOpenDisplay(display.c_str());
   if (!d)
      return;
   const Atom selection = XInternAtom(d, "_NET_WM_CM_S0", False);
   running = wait_until([&] { return XGetSelectionOwner(d, selection) != None; }, 30);
   XCloseDisplay(d);
}

Compositor::~Compositor()
{
   if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
   }
}

// The window lives in a child with its own X connection. One byte each way over two pipes asks for
// a raise and reports it done; the first report comes unasked, after the window is mapped.
CoverWindow::CoverWindow(const std::string &display, int x, int y, int w, int h, unsigned rgb)
{
   int to_cover[2], from_cover[2];
   if (pipe2(to_cover, O_CLOEXEC) != 0 || pipe2(from_cover, O_CLOEXEC) != 0)
      return;
   pid = fork();
   if (pid == 0) {
      Display *d = XOpenDisplay(display.c_str());
      if (!d)
         _exit(1);
      XColor colour = {};
      // Widens 8 bits to the 16 X expects: 0xff * 257 is 65535, full intensity, and 0x80 becomes
      // 0x8080.
      colour.red = static_cast<unsigned short>((rgb >> 16 & 0xff) * 257);
      colour.green = static_cast<unsigned short>((rgb >> 8 & 0xff) * 257);
      colour.blue = static_cast<unsigned short>((rgb & 0xff) * 257);
      XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &colour);
      XSetWindowAttributes attributes = {};
      attributes.background_pixel = colour.pixel;
      // Window managers leave such a window alone, so it stays at the position and size asked for.
      attributes.override_redirect = True;
      const Window window =
          XCreateWindow(d, DefaultRootWindow(d), x, y, w, h, 0, CopyFromParent, InputOutput,
                        CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
      XMapRaised(d, window);
      char byte = 'r';
      do {
         XRaiseWindow(d, window);
         XClearWindow(d, window);
         // Waits until the server has handled the requests, so that the byte sent next means the
         // window is raised and redrawn.
         XSync(d, False);
      } while (write(from_cover[1], &byte, 1) == 1 && read(to_cover[0], &byte, 1) == 1);
      _exit(0);
   }
   close(to_cover[0]);
   close(from_cover[1]);
   control = to_cover[1];
   answer = from_cover[0];
   char byte;
   // The parent's writing end is closed above, so a child that exits without a display gives end
   // of file here, and running is false.
   running = pid > 0 && read(answer, &byte, 1) == 1;
}

CoverWindow::~CoverWindow()
{
   if (pid > 0) {
      // The child holds copies of both ends of each pipe, so closing ours would not end its loop.
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
   }
   close(control);
   close(answer);
}

bool CoverWindow::raise()
{
   char byte = 'r';
   return write(control, &byte, 1) == 1 && read(answer, &byte, 1) == 1;
}

NeverMappingWindowManager::NeverMappingWindowManager(const std::string &display)
{
   int ready[2];
   if (pipe2(ready, O_CLOEXEC) != 0)
      return;
   pid = fork();
   if (pid == 0) {
      Display *d = XOpenDisplay(display.c_str());
      if (!d)
         _exit(1);
      // Only one client may redirect the root's children: the window manager.
      XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask);
      // Makes the server handle the request before readiness is reported. If another window
      // manager holds the redirection, the resulting error ends the child by Xlib's default
      // handler, and running stays false.
      XSync(d, False);
      if (write(ready[1], "r", 1) != 1)
         _exit(1);
      for (;;) {
         XEvent event;
         XNextEvent(d, &event);  // a map request among them, left unanswered
      }
   }
   close(ready[1]);
   char byte;
   running = pid > 0 && read(ready[0], &byte, 1) == 1;
   close(ready[0]);
}

NeverMappingWindowManager::~NeverMappingWindowManager()
{
   if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
   }
}

// Collected in a file rather than a pipe, so a command with much output cannot block while it is
// waited for. The exit status is dropped; a failure to make the file gives an empty string.
std::string command_output(const std::vector<std::string> &args, const std::string &display)
{
   char name[] = "/tmp/test_skin_output.XXXXXX";
   const int fd = mkstemp(name);
   if (fd < 0)
      return "";
   run_command_to(args, display, fd);
   close(fd);
   const std::string output = read_file(name);
   unlink(name);
   return output;
}

std::string mount_namespace_refusal()
{
   if (geteuid() != 0)
      return "it needs root";
   return failure_of({"unshare", "--mount", "--propagation", "private", "true"});
}

std::string failure_of(const std::vector<std::string> &args)
{
   std::vector<std::string> shell = {
       "sh", "-c", "said=$(\"$@\" 2>&1 >/dev/null) && exit; status=$?; printf '%s' \"${said:-exit status $status}\"",
       "sh"};
   shell.insert(shell.end(), args.begin(), args.end());
   std::string said = command_output(shell);
   if (const size_t end = said.find_last_not_of("\n"); end != std::string::npos)
      said.erase(end + 1);
   return said;
}

bool in_key_mode(const Running &run)
{
   termios t;
   return wait_until([&] { return tcgetattr(run.input_fd, &t) == 0 && in_key_mode(t); });
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike, also
// to file_says.
std::string read_file(const std::string &path)
{
   std::ifstream in(path, std::ios::binary);
   return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string program_path()
{
   return TEST_SKIN_PROGRAM;
}

std::string source_dir()
{
   return TEST_SKIN_SOURCE_DIR;
}

bool appears(const std::string &path)
{
   return wait_until([&] { return access(path.c_str(), F_OK) == 0; });
}

bool file_says(const std::string &path, const std::string &text)
{
   return wait_until([&] { return read_file(path) == text; });
}

std::vector<pid_t> processes_left_in(const std::string &dir)
{
   // The cwd links in /proc hold resolved paths, so dir must be resolved as well or nothing would
   // match. A directory that no longer exists gives an empty list.
   char real_dir[PATH_MAX];
   if (!realpath(dir.c_str(), real_dir))
      return {};
   std::vector<pid_t> left;
   wait_until([&] {
      // Each round starts afresh, so processes that leave within the 10 seconds are not reported.
      left.clear();
      if (DIR *proc = opendir("/proc")) {
         while (dirent *e = readdir(proc)) {
            // Entries that are not processes, such as "self", give 0 and are skipped.
            const pid_t pid = atoi(e->d_name);
            if (pid <= 0)
               continue;
            char cwd[PATH_MAX];
            const std::string link = std::string("/proc/") + e->d_name + "/cwd";
            const ssize_t n = readlink(link.c_str(), cwd, sizeof cwd - 1);
            // readlink adds no terminating null, so the length must come from n. It fails for
            // processes that have gone or may not be inspected, and those are passed over.
            if (n > 0 && std::string(cwd, n) == real_dir)
               left.push_back(pid);
         }
         closedir(proc);
      }
      return left.empty();
   }, 10);
   return left;
}

std::string sanitizer_options(const std::string &variable, const std::string &extra)
{
   const char *suite = getenv(variable.c_str());
   // The suite's options come first: with "a=1" set and "b=2" as extra, the result for X is
   // "X=a=1:b=2".
   return variable + "=" + (suite && suite[0] ? std::string(suite) + ":" : "") + extra;
}

std::string built_file(const std::string &name)
{
   const std::string program = TEST_SKIN_PROGRAM;
   // A program at "/build/prog" gives "/build/tests/" and the name. Without a slash rfind's npos +
   // 1 wraps to 0, leaving "tests/" and the name.
   return program.substr(0, program.rfind('/') + 1) + "tests/" + name;
}

bool authorization_file(const std::string &path)
{
   return run_command({"xauth", "-f", path, "add", ":0", ".", "0123456789abcdef0123456789abcdef"},
                      "") == 0;
}

namespace {

// A stream socket may deliver a message in pieces, so reading goes on until size bytes are in. End
// of stream before that counts as failure.
bool read_all(int fd, void *buffer, size_t size)
{
   auto *p = static_cast<char *>(buffer);
   while (size > 0) {
      const ssize_t n = read(fd, p, size);
      if (n <= 0)
         return false;
      p += n;
      size -= static_cast<size_t>(n);
   }
   return true;
}

bool write_all(int fd, const void *buffer, size_t size)
{
   const auto *p = static_cast<const char *>(buffer);
   while (size > 0) {
      const ssize_t n = write(fd, p, size);
      if (n <= 0)
         return false;
      p += n;
      size -= static_cast<size_t>(n);
   }
   return true;
}

// A Unix socket connected to path, or listening there (abstract when path
// starts with '@'); -1 when that fails.
int unix_socket(const std::string &path, bool listening)
{
   const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
   sockaddr_un address = {};
   address.sun_family = AF_UNIX;
   path.copy(address.sun_path, sizeof address.sun_path - 1);
   if (path[0] == '@')
      address.sun_path[0] = '\0';
   // An abstract name is as long as this length says and may contain nulls, so passing the whole
   // structure would make the padding part of the name and no client would find it.
   const socklen_t length = offsetof(sockaddr_un, sun_path) + path.size();
   const auto *a = reinterpret_cast<sockaddr *>(&address);
   if (fd >= 0 && (listening ? bind(fd, a, length) == 0 && listen(fd, 16) == 0
                             : connect(fd, a, length) == 0))
      return fd;
   if (fd >= 0)
      close(fd);
   return -1;
}

// One client of the stand-in server: the real server's answer to its
// connection setup, then garbage where replies and events belong.
[[noreturn]] void serve_garbage(int client, const std::string &relay_to)
{
   // A relay_to of ":5" leads to the socket "/tmp/.X11-unix/X5".
   const int server = unix_socket("/tmp/.X11-unix/X" + relay_to.substr(1), false);
   unsigned char header[12];
   if (server < 0 || !read_all(client, header, sizeof header))
      _exit(1);
   // The client's first byte chooses the byte order for the whole connection, the server's answers
   // included, so u16 serves for both directions.
   const bool little = header[0] == 'l';
   auto u16 = [little](const unsigned char *p) { return little ? p[0] | p[1] << 8 : p[0] << 8 | p[1]; };
   // Two fields follow, the authorization name and data, each padded to a multiple of 4: lengths
   // 18 and 16 take 20 + 16 = 36 bytes.
   const size_t rest = (u16(header + 6) + 3) / 4 * 4 + (u16(header + 8) + 3) / 4 * 4;
   std::vector<unsigned char> setup(header, header + sizeof header);
   setup.resize(sizeof header + rest);
   if (!read_all(client, setup.data() + sizeof header, rest) ||
       !write_all(server, setup.data(), setup.size()))
      _exit(1);
   unsigned char reply_header[8];
   if (!read_all(server, reply_header, sizeof reply_header))
      _exit(1);
   std::vector<unsigned char> reply(reply_header, reply_header + sizeof reply_header);
   // The length at offset 6 counts 4-byte units after these 8 bytes, so 100 there means 408 bytes
   // in all.
   reply.resize(sizeof reply_header + 4 * size_t(u16(reply_header + 6)));
   if (!read_all(server, reply.data() + sizeof reply_header, reply.size() - sizeof reply_header) ||
       !write_all(client, reply.data(), reply.size()))
      _exit(1);
   const std::vector<unsigned char> garbage(16384, 0xff);
   write_all(client, garbage.data(), garbage.size());
   // Held open until the client has gone.
   char byte;
   while (read(client, &byte, 1) > 0) {
   }
   _exit(0);
}

// One client of the stand-in server, relayed to the real server and back
// faithfully, but each way delay_ms later, as a slow link carries it: what
// comes from one side is held until its time and then sent whole.
[[noreturn]] void serve_slowly(int client, const std::string &relay_to, int delay_ms)
{
   prctl(PR_SET_PDEATHSIG, SIGKILL);
   const int server = unix_socket("/tmp/.X11-unix/X" + relay_to.substr(1), false);
   if (server < 0)
      _exit(1);
   // What one side sent, or its end (no bytes), and when the other is to
   // have it; one queue a way: to the server, and to the client.
   struct Held {
      std::chrono::steady_clock::time_point due;
      std::string bytes;
   };
   std::deque<Held> queued[2];
   const int from[2] = {client, server}, to[2] = {server, client};
   bool reading[2] = {true, true}, ended[2] = {false, false};
   while (!ended[0] || !ended[1]) {
      const auto now = std::chrono::steady_clock::now();
      int timeout = -1;
      for (int way = 0; way < 2; way++) {
         auto &q = queued[way];
         while (!q.empty() && q.front().due <= now) {
            if (q.front().bytes.empty()) {
               shutdown(to[way], SHUT_WR);
               ended[way] = true;
            } else {
               write_all(to[way], q.front().bytes.data(), q.front().bytes.size());
            }
            q.pop_front();
         }
         if (!q.empty()) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(q.front().due - now);
            const int ms = int(wait.count()) + 1;
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
         }
      }
      struct pollfd fds[2] = {{reading[0] ? from[0] : -1, POLLIN, 0}, {reading[1] ? from[1] : -1, POLLIN, 0}};
      if (poll(fds, 2, timeout) < 0)
         continue;
      for (int way = 0; way < 2; way++) {
         if (!(fds[way].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
         char buffer[65536];
         const ssize_t n = read(from[way], buffer, sizeof buffer);
         if (n <= 0)
            reading[way] = false;
         queued[way].push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms),
                                std::string(buffer, size_t(std::max<ssize_t>(n, 0)))});
      }
   }
   _exit(0);
}

}  // namespace

FakeXServer::FakeXServer(const std::string &relay_to, int delay_ms)
{
   // A display number no server holds: its lock file, as X servers make.
   int listener = -1, listener_abstract = -1;
   for (int n = 200; n < 400 && listener < 0; n++) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0)
         continue;
      close(fd);
      const std::string socket_path = "/tmp/.X11-unix/X" + std::to_string(n);
      mkdir("/tmp/.X11-unix", 01777);
      unlink(socket_path.c_str());
      listener_abstract = unix_socket("@" + socket_path, true);
      listener = listener_abstract >= 0 ? unix_socket(socket_path, true) : -1;
      if (listener < 0) {
         if (listener_abstract >= 0)
            close(listener_abstract);
         unlink(lock.c_str());
         continue;
      }
      number = n;
   }
   if (listener < 0)
      return;
   int count[2];
   if (pipe2(count, O_CLOEXEC) != 0)
      return;
   pid = fork();
   if (pid == 0) {
      close(count[0]);
      signal(SIGCHLD, SIG_IGN);  // no zombies from the clients served
      for (;;) {
         struct pollfd fds[2] = {{listener, POLLIN, 0}, {listener_abstract, POLLIN, 0}};
         if (poll(fds, 2, -1) <= 0)
            continue;
         for (const auto &p : fds) {
            if (!(p.revents & POLLIN))
               continue;
            const int client = accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
               continue;
            write_all(count[1], "c", 1);
            if (!relay_to.empty() && fork() == 0) {
               if (delay_ms > 0)
                  serve_slowly(client, relay_to, delay_ms);
               serve_garbage(client, relay_to);
            }
            close(client);
         }
      }
   }
   close(count[1]);
   close(listener);
   close(listener_abstract);
   count_fd = count[0];
   fcntl(count_fd, F_SETFL, O_NONBLOCK);
   name = ":" + std::to_string(number);
}

FakeXServer::~FakeXServer()
{
   if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
   }
   if (count_fd >= 0)
      close(count_fd);
   if (number >= 0) {
      // The socket goes before the lock; the other way round, another server could claim the
      // number and lose its new socket to this call.
      unlink(("/tmp/.X11-unix/X" + std::to_string(number)).c_str());
      unlink(("/tmp/.X" + std::to_string(number) + "-lock").c_str());
   }
}

// Adds the bytes that came since the last call to a running total: with 3 counted and 2 waiting it
// returns 5.
int FakeXServer::connections()
{
   char buffer[64];
   ssize_t n;
   while ((n = read(count_fd, buffer, sizeof buffer)) > 0)
      counted += int(n);
   return counted;
}
