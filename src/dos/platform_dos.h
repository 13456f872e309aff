// The run's platform on 32-bit DOS (see run/platform.h).
#ifndef TEST_SKIN_DOS_PLATFORM_DOS_H
#define TEST_SKIN_DOS_PLATFORM_DOS_H

#include "run/platform.h"

extern const Platform dos_platform;

#endif
