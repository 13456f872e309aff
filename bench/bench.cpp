// make bench: times a scripted run of test_skin (standard input /dev/null,
// in a scratch directory) against the floor no run can beat (the library's
// start, mode set and return to text mode) and against ImageMagick making a
// blank 640x480 palettised BMP, at desktop depths of 24, 16 and 8 bits.
//
// Each depth has a private Xvfb that, like a desktop's X server, does not
// reset between clients. Every command is spawned directly, with no shell
// in between, and the three alternate run by run, their order turning, so
// that neither side always goes first. The figures are the medians of the
// run-by-run ratios with their quartiles, and the ratio of peak resident
// memory. A benchmark, not a test: it exits 0 whether or not the goals are
// met, and 1 only when it cannot measure.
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

struct Depth {
   int bits;
   double goal, stretch;  // for the scripted run's time over the floor's
};
const Depth depths[] = {{24, 1.30, 1.20}, {16, 1.40, 1.30}, {8, 1.50, 1.45}};
const double memory_goal = 1.15;
const double magick_goal = 0.35;
const int warmup = 5;

struct Sample {
   double ms;
   long max_rss_kib;
};

// Spawns argv with standard input from /dev/null and output discarded, in
// dir, and waits for it. Returns false when it could not run or failed.
bool run_once(const std::vector<std::string> &argv, const std::string &dir, Sample *sample)
{
   std::vector<char *> args;
   for (const std::string &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
   args.push_back(nullptr);
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
   posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
   posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
   posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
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

const char *verdict(double value, double goal)
{
   return value <= goal ? "met" : "missed";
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
   char scratch[] = "/tmp/test_skin_bench.XXXXXX";
   if (!mkdtemp(scratch)) {
      perror("bench: scratch directory");
      return 1;
   }
   const std::vector<std::string> program = {build + "/test_skin"};
   const std::vector<std::string> floor = {build + "/bench_floor"};
   const std::vector<std::string> magick = {"convert", "-size", "640x480", "xc:black", "-type",
                                            "Palette", "BMP3:blank.bmp"};
   const std::vector<std::string> *const commands[] = {&program, &floor, &magick};

   printf("runs: %d of each per depth, alternating, on a -noreset Xvfb\n", runs);
   fflush(stdout);
   printf("depth  run/floor (quartiles)  goal        stretch      peak RSS / floor  run / ImageMagick\n");
   int failures = 0;
   for (const Depth &depth : depths) {
      pid_t xvfb = -1;
      const std::string display = start_xvfb(depth.bits, &xvfb);
      if (display.empty()) {
         fprintf(stderr, "bench: Xvfb did not start at %d bits\n", depth.bits);
         return 1;
      }
      setenv("DISPLAY", display.c_str(), 1);
      std::vector<double> time_ratios, magick_ratios;
      long program_rss = 0, floor_rss = 0;
      for (int i = -warmup; i < runs; i++) {
         Sample s[3];
         for (int k = 0; k < 3; k++) {
            const int which = i % 2 == 0 ? k : 2 - k;
            if (!run_once(*commands[which], scratch, &s[which]))
               failures++;
         }
         if (i < 0)
            continue;
         time_ratios.push_back(s[0].ms / s[1].ms);
         magick_ratios.push_back(s[0].ms / s[2].ms);
         program_rss = std::max(program_rss, s[0].max_rss_kib);
         floor_rss = std::max(floor_rss, s[1].max_rss_kib);
      }
      kill(xvfb, SIGTERM);
      waitpid(xvfb, nullptr, 0);

      struct stat st;
      const std::string file = std::string(scratch) + "/test_skin.bmp";
      if (failures || stat(file.c_str(), &st) != 0 || st.st_size != 308278) {
         fprintf(stderr, "bench: a run failed, or saved no whole file, at %d bits\n", depth.bits);
         return 1;
      }
      const double t = quantile(time_ratios, 0.5), rss = double(program_rss) / floor_rss;
      const double m = quantile(magick_ratios, 0.5);
      printf("%2d     %.2f (%.2f-%.2f)       <= %.2f %-6s <= %.2f %-6s %.2f <= %.2f %-6s %.2f <= %.2f %s\n",
             depth.bits, t, quantile(time_ratios, 0.25), quantile(time_ratios, 0.75), depth.goal,
             verdict(t, depth.goal), depth.stretch, verdict(t, depth.stretch), rss, memory_goal,
             verdict(rss, memory_goal), m, magick_goal, verdict(m, magick_goal));
      fflush(stdout);
   }
   const std::string clean = std::string("rm -rf '") + scratch + "'";
   return system(clean.c_str()) == 0 ? 0 : 1;
}
