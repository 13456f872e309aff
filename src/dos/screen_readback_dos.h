// The screen read back on DOS (see Platform::read_back_screen), as the card
// shows it: the frame's pixels from video memory, through the screen
// bitmap's own lines (the linear frame buffer, or the banks of a banked
// mode), and their colours from the card's DAC, 6 bits a channel, rather
// than from the library's copy of the palette.
#ifndef TEST_SKIN_DOS_SCREEN_READBACK_DOS_H
#define TEST_SKIN_DOS_SCREEN_READBACK_DOS_H

#include "check/shown_image.h"

#include <functional>
#include <string>

std::string read_back_dos_screen(int width, int height, const std::function<bool()> &await_saved,
                                 bool *saved, ShownImage *image);

#endif
