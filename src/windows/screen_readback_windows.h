// The screen read back on Windows (see Platform::read_back_screen), as the
// desktop shows the library's window: the frame's place on the screen read
// through GDI from the screen itself, so that whatever covers the window
// counts, and each pixel's colour by the desktop's channels.
#ifndef TEST_SKIN_WINDOWS_SCREEN_READBACK_WINDOWS_H
#define TEST_SKIN_WINDOWS_SCREEN_READBACK_WINDOWS_H

#include "check/shown_image.h"

#include <functional>
#include <string>

std::string read_back_windows_screen(int width, int height, const std::function<bool()> &await_saved,
                                     bool *saved, ShownImage *image);

#endif
