// The screen read back on Linux (see Platform::read_back_screen): from the
// X server where one of the library's X drivers runs, from the framebuffer
// where its fbcon driver does.
#ifndef TEST_SKIN_LINUX_SCREEN_READBACK_LINUX_H
#define TEST_SKIN_LINUX_SCREEN_READBACK_LINUX_H

#include "check/shown_image.h"

#include <functional>
#include <string>

std::string read_back_linux_screen(int width, int height, const std::function<bool()> &await_saved,
                                   bool *saved, ShownImage *image);

#endif
