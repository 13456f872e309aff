// The framebuffer named when there is none; reading it back runs in a
// virtual machine (make test-console).
#include "console/framebuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(MissingFramebuffer, NamesTheDeviceAndWhy)
{
   setenv("FRAMEBUFFER", "/nonexistent/fb0", 1);
   EXPECT_EQ(missing_framebuffer(), "no framebuffer: /nonexistent/fb0: No such file or directory");
   setenv("FRAMEBUFFER", "/dev/null", 1);
   EXPECT_EQ(missing_framebuffer(), "");
   unsetenv("FRAMEBUFFER");
   EXPECT_STREQ(framebuffer_device(), "/dev/fb0");
}

}  // namespace
