// A test that cannot run here: skipped with its reason, except under CI
// (CI=true), where a test that cannot run is a failure, so that a job
// never passes having tested nothing.
#ifndef TEST_SKIN_TESTS_SUPPORT_CANNOT_RUN_H
#define TEST_SKIN_TESTS_SUPPORT_CANNOT_RUN_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool under_ci()
{
   const char *ci = getenv("CI");
   return ci && strcmp(ci, "true") == 0;
}

// Use in a test's body: ends it, skipped or failed.
#define CANNOT_RUN_HERE(reason)                                              \
   do {                                                                      \
      if (under_ci())                                                        \
         FAIL() << "cannot run, which under CI is a failure: " << reason;     \
      else                                                                   \
         GTEST_SKIP() << reason;                                             \
   } while (0)

#endif
