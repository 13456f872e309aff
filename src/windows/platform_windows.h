// The run's platform on Windows (see run/platform.h).
#ifndef TEST_SKIN_WINDOWS_PLATFORM_WINDOWS_H
#define TEST_SKIN_WINDOWS_PLATFORM_WINDOWS_H

#include "run/platform.h"

extern const Platform windows_platform;

#endif
