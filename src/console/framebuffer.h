// The Linux framebuffer the library's fbcon driver draws on: named when
// there is none (framebuffer.cpp), and read back for the check
// (framebuffer_readback.cpp).
#ifndef TEST_SKIN_CONSOLE_FRAMEBUFFER_H
#define TEST_SKIN_CONSOLE_FRAMEBUFFER_H

#include "check/shown_image.h"

#include <string>

// The framebuffer device the library's fbcon driver uses: FRAMEBUFFER, else
// /dev/fb0.
const char *framebuffer_device();

// Why there is no framebuffer to set a mode on ("no framebuffer:
// /dev/fb0: No such file or directory"), or empty when there is one.
std::string missing_framebuffer();

// Why the framebuffer's mode will not do where its driver did not switch it
// to 640x480 at 8 bits: its mode, and what would help ("the framebuffer
// /dev/fb0 (VESA VGA) is 1024x768 at 24 bits, and its driver cannot switch
// it to 640x480 at 8 bits; boot with such a mode ..."); empty where its mode
// would do or cannot be read.
std::string framebuffer_mode_refused();

// Reads back the width x height frame at the top left of the visible
// framebuffer, with its colormap. Returns an empty string, or why it
// cannot.
std::string read_back_framebuffer(int width, int height, ShownImage *image);

#endif
