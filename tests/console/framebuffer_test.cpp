// The framebuffer named when there is none, and a device that is no
// framebuffer; reading one back, and the mode one refuses, run in a virtual
// machine (make test-console).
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

// What is not a framebuffer has no mode to refuse: the run says the
// library's reason instead.
TEST(FramebufferModeRefused, NothingIsSaidWithoutAFramebuffersMode)
{
   for (const char *device : {"/dev/null", "/nonexistent/fb0"}) {
      SCOPED_TRACE(device);
      setenv("FRAMEBUFFER", device, 1);
      EXPECT_EQ(framebuffer_mode_refused(), "");
   }
   unsetenv("FRAMEBUFFER");
}

}  // namespace
