// The screen read back from the X server, as it shows the frame now: from
// the root window at the frame's place, so that whatever covers the frame
// counts, and never from the library's own copy of it. Where the server
// will not read its root (a rootless server refuses), the program's window
// is read instead. Each pixel becomes a colour through the screen's
// visual: its channel masks for TrueColor, the installed colormap for the
// others.
#ifndef TEST_SKIN_SCREEN_READBACK_X11_H
#define TEST_SKIN_SCREEN_READBACK_X11_H

#include <cstdint>
#include <string>
#include <vector>

// What the screen shows of a frame, pixel by pixel from the top: each
// channel (red, green, blue) as a 16-bit value whose top bits[c] bits are
// what the screen holds; and whether the pixel is on the screen at all.
struct ShownImage {
   int width = 0, height = 0;
   std::vector<uint16_t> rgb;
   std::vector<unsigned char> on_screen;
   int bits[3] = {};
   std::string screen;        // its depth and visual, as "24-bit TrueColor"
   bool from_window = false;  // read from the program's window, not the root
};

// Reads back the width x height frame that the program's window shows,
// after the library's drawing has reached the server. Returns an empty
// string, or why the screen cannot be read back (not one of the library's
// X drivers, a server that refuses).
std::string read_back_screen(int width, int height, ShownImage *image);

#endif
