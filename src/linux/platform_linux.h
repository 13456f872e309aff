// The run's platform on Linux (see run/platform.h): the library's X drivers,
// or its console drivers on the framebuffer console.
#ifndef TEST_SKIN_LINUX_PLATFORM_LINUX_H
#define TEST_SKIN_LINUX_PLATFORM_LINUX_H

#include "run/platform.h"

extern const Platform linux_platform;

#endif
