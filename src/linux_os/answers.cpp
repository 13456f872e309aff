// When the display last answered; see the header.
#include "linux_os/answers.h"

#include <atomic>
#include <ctime>

namespace {

// Written by whichever thread reads the display, read by the signal thread:
// the one state of this file, which those threads share.
std::atomic<int64_t> latest{0};

}  // namespace

int64_t monotonic_now()
{
   struct timespec now;
   clock_gettime(CLOCK_MONOTONIC, &now);
   return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void note_answer()
{
   latest.store(monotonic_now(), std::memory_order_relaxed);
}

int64_t last_answer()
{
   return latest.load(std::memory_order_relaxed);
}
