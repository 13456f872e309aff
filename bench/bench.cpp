// make bench: times a scripted run of test_skin (standard input /dev/null,
// in a scratch directory) against the floor no run can beat (the library's
// start-up, mode set and return to text mode), against the physical minimum
// (the floor plus the file's own cost: the same number of bytes written from
// memory, flushed and renamed, as the save does), and against ImageMagick
// making a blank 640x480 palettised BMP, at desktop depths of 24, 16 and 8
// bits; and a checked run (--check) against a normal one at each depth.
// It says first on which machine it measures (its processors, and the
// virtual screens' size and depths), so that figures from two machines can
// be told apart.
//
// Each depth has a private Xvfb that, like a desktop's X server, does not
// reset between clients. Every command is spawned directly, with no shell
// in between, each in a scratch directory of its own. Each pair of
// programs is its own series: the two alternate run by run, their order
// turning, so that neither always goes first and both meet the same load.
// The figures are the medians of the run-by-run ratios of wall-clock time,
// with their quartiles, and the ratio of peak resident memory. A
// benchmark, not a test: it exits 0 whether or not the goals are met, and 1
// only when it cannot measure.
//
// Usage: bench BUILD_DIR [RUNS]
#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// The desktop depths, and the goals: for the scripted run's time over the
// minimum's (the floor's is shown beside it, without a goal, as the file's
// own cost, the minimum less the floor, is one no run can avoid), for its
// peak memory over the floor's, and the others.
const int depths[] = {24, 16, 8};
const double minimum_goal = 1.10, minimum_stretch = 1.05;
const double memory_goal = 1.12;
const double magick_goal = 0.35;
const double check_goal = 1.25;
const int warmup = 5;

struct Command {
   const char *name;
   std::vector<std::string> argv;
   std::string dir;  // where it runs
};

struct Sample {
   double ms;
   long max_rss_kib;
};

// Spawns the command with standard input from /dev/null and output
// discarded, in its directory, and waits for it. Returns false when it
// could not run or failed.
bool run_once(const Command &command, Sample *sample)
{
   std::vector<char *> args;
   for (const std::string &a : command.argv)
      args.push_back(const_cast<char *>(a.c_str()));
   args.push_back(nullptr);
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
   posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
   posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
   posix_spawn_file_actions_addchdir_np(&actions, command.dir.c_str());
   const auto start = std::chrono::steady_clock::now();
   pid_t pid;
   const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
   posix_spawn_file_actions_destroy(&actions);
   if (error != 0)
      return false;
   int status;
   struct rusage usage;
   if (wait4(pid, &status, 0, &usage) != pid)
      return false;
   const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
   *sample = {took.count(), usage.ru_maxrss};
   return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A series: a and b alternating run by run; the ratios of a's time to b's,
// and the peak memory of each.
struct Series {
   std::vector<double> ratios;
   long a_rss = 0, b_rss = 0;
   bool failed = false;
};

Series alternate(const Command &a, const Command &b, int runs)
{
   Series s;
   for (int i = -warmup; i < runs; i++) {
      Sample first, second;
      const bool a_first = i % 2 == 0;
      s.failed |= !run_once(a_first ? a : b, a_first ? &first : &second);
      s.failed |= !run_once(a_first ? b : a, a_first ? &second : &first);
      if (i < 0)
         continue;
      s.ratios.push_back(first.ms / second.ms);
      s.a_rss = std::max(s.a_rss, first.max_rss_kib);
      s.b_rss = std::max(s.b_rss, second.max_rss_kib);
   }
   return s;
}

// A private Xvfb at the given depth; its display name, or empty.
std::string start_xvfb(int bits, pid_t *pid)
{
   int fds[2];
   if (pipe(fds) != 0)
      return "";
   *pid = fork();
   if (*pid == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      const std::string screen = "1024x768x" + std::to_string(bits);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", screen.c_str(),
             "-nolisten", "tcp", static_cast<char *>(nullptr));
      _exit(127);
   }
   close(fds[1]);
   std::string number;
   char c;
   while (read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
   close(fds[0]);
   return number.empty() ? "" : ":" + number;
}

double quantile(std::vector<double> v, double q)
{
   std::sort(v.begin(), v.end());
   const double at = q * (v.size() - 1);
   const size_t below = static_cast<size_t>(at);
   const size_t above = std::min(below + 1, v.size() - 1);
   return v[below] + (v[above] - v[below]) * (at - below);
}

std::string number(double value)
{
   char text[32];
   snprintf(text, sizeof text, "%.2f", value);
   return text;
}

// "<= 1.30 met", or empty when there is no goal.
std::string against(double value, double goal)
{
   return goal > 0 ? "<= " + number(goal) + (value <= goal ? " met" : " missed") : "";
}

// The table, printed once whole so that every column is as wide as its
// widest cell, whatever the cells hold.
std::vector<std::vector<std::string>> table = {
    {"depth", "measure", "median (quartiles)", "goal", "stretch goal"}};

void add_ratio(int bits, const std::string &measure, const std::vector<double> &ratios, double goal,
               double stretch)
{
   const double median = quantile(ratios, 0.5);
   table.push_back({std::to_string(bits), measure,
                    number(median) + " (" + number(quantile(ratios, 0.25)) + "-" +
                        number(quantile(ratios, 0.75)) + ")",
                    against(median, goal), against(median, stretch)});
}

void print_table()
{
   std::vector<size_t> widths(table[0].size(), 0);
   for (const auto &row : table)
      for (size_t i = 0; i < row.size(); i++)
         widths[i] = std::max(widths[i], row[i].size());
   for (const auto &row : table) {
      std::string line;
      for (size_t i = 0; i < row.size(); i++)
         line += row[i] + (i + 1 < row.size() ? std::string(widths[i] - row[i].size() + 2, ' ') : "");
      while (!line.empty() && line.back() == ' ')
         line.pop_back();
      printf("%s\n", line.c_str());
   }
}

// The processor's model, as the kernel names it, or "unknown".
std::string processor_model()
{
   FILE *cpuinfo = fopen("/proc/cpuinfo", "r");
   char line[512];
   std::string model = "unknown";
   while (cpuinfo && fgets(line, sizeof line, cpuinfo))
      if (strncmp(line, "model name", 10) == 0 && strchr(line, ':')) {
         model = strchr(line, ':') + 2;
         model.erase(model.find_last_not_of("\n") + 1);
         break;
      }
   if (cpuinfo)
      fclose(cpuinfo);
   return model;
}

std::string scratch_dir(const std::string &base, const char *name)
{
   const std::string dir = base + "/" + name;
   mkdir(dir.c_str(), 0755);
   return dir;
}

}  // namespace

int main(int argc, char **argv)
{
   if (argc < 2) {
      fprintf(stderr, "usage: bench BUILD_DIR [RUNS]\n");
      return 1;
   }
   char resolved[PATH_MAX];
   if (!realpath(argv[1], resolved)) {
      perror("bench: build directory");
      return 1;
   }
   const std::string build = resolved;
   const int runs = argc > 2 ? atoi(argv[2]) : 50;
   char scratch_name[] = "/tmp/test_skin_bench.XXXXXX";
   if (!mkdtemp(scratch_name)) {
      perror("bench: scratch directory");
      return 1;
   }
   const std::string scratch = scratch_name;
   const Command program = {"test_skin", {build + "/test_skin"}, scratch_dir(scratch, "program")};
   const Command checked = {"test_skin --check", {build + "/test_skin", "--check"},
                            scratch_dir(scratch, "checked")};
   const Command floor = {"floor", {build + "/bench_floor"}, scratch_dir(scratch, "floor")};
   const Command minimum = {"minimum", {build + "/bench_minimum"}, scratch_dir(scratch, "minimum")};
   const Command magick = {"ImageMagick",
                           {"convert", "-size", "640x480", "xc:black", "-type", "Palette", "BMP3:blank.bmp"},
                           scratch_dir(scratch, "magick")};

   printf("measured on: %ld processors online (%s), each depth on its own Xvfb of 1024x768\n",
          sysconf(_SC_NPROCESSORS_ONLN), processor_model().c_str());
   printf("floor = the library's start-up, 640x480 mode set and return to text mode; minimum = "
          "the floor plus writing, flushing and renaming the same 308,278 bytes; times are "
          "ratios of wall-clock time (median and quartiles of %d alternating pairs a series), "
          "memory the ratio of peak resident sets\n",
          runs);
   fflush(stdout);
   for (const int bits : depths) {
      pid_t xvfb = -1;
      const std::string display = start_xvfb(bits, &xvfb);
      if (display.empty()) {
         fprintf(stderr, "bench: Xvfb did not start at %d bits\n", bits);
         return 1;
      }
      setenv("DISPLAY", display.c_str(), 1);
      const Series to_floor = alternate(program, floor, runs);
      const Series to_minimum = alternate(program, minimum, runs);
      const Series to_magick = alternate(program, magick, runs);
      const Series check = alternate(checked, program, runs);
      kill(xvfb, SIGTERM);
      waitpid(xvfb, nullptr, 0);

      struct stat st;
      const std::string file = program.dir + "/test_skin.bmp";
      if (to_floor.failed || to_minimum.failed || to_magick.failed || check.failed ||
          stat(file.c_str(), &st) != 0 || st.st_size != 308278) {
         fprintf(stderr, "bench: a run failed, or saved no whole file, at %d bits\n", bits);
         return 1;
      }
      add_ratio(bits, "time: test_skin / floor", to_floor.ratios, 0, 0);
      add_ratio(bits, "time: test_skin / minimum", to_minimum.ratios, minimum_goal, minimum_stretch);
      const double rss = double(to_floor.a_rss) / double(to_floor.b_rss);
      table.push_back({std::to_string(bits), "peak memory: test_skin / floor", number(rss),
                       against(rss, memory_goal), ""});
      add_ratio(bits, "time: test_skin / ImageMagick", to_magick.ratios, magick_goal, 0);
      add_ratio(bits, "time: test_skin --check / test_skin", check.ratios, check_goal, 0);
   }
   print_table();
   const std::string clean = "rm -rf '" + scratch + "'";
   return system(clean.c_str()) == 0 ? 0 : 1;
}
