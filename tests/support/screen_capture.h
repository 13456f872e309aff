// What a display shows, captured through Xlib, against the saved file.
#ifndef TEST_SKIN_SCREEN_CAPTURE_H
#define TEST_SKIN_SCREEN_CAPTURE_H

#include <string>

// How many pixels of the 640x480 frame shown in window ("root" for the
// whole screen, or a window id) differ from the colour the file's palette
// gives their index, by more than the screen's colour precision allows;
// 640*480 when no frame is found. The
// window may lag behind the drawing, so it looks again for a while until
// they match. The first mismatch is described in *first.
int shown_mismatches(const std::string &display, const std::string &window,
                     const std::string &file, std::string *first);

#endif
