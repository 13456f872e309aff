// The screen read back from an X server, as it shows a window's frame now:
// from the root window at the frame's place, so that whatever covers the
// frame counts. Where the server will not read its root (a rootless server
// refuses), the window itself is read instead. Each pixel becomes a colour
// through the screen's visual: its channel masks for TrueColor, the
// installed colormap for the others.
#ifndef TEST_SKIN_X11_SCREEN_READBACK_H
#define TEST_SKIN_X11_SCREEN_READBACK_H

#include "check/shown_image.h"

#include <X11/Xlib.h>

#include <functional>
#include <string>

// Reads back the width x height frame at the top left of window, through
// display: the connection that drew it, whose requests the server takes in
// order, so that the drawing is on the screen before the screen is read.
// The screen is read while the file is saved; await_saved() waits until the
// saved file is in place under its name, and tells whether it is (into
// *saved); where the screen has changed meanwhile (the server's DAMAGE
// extension tells), or the server cannot tell, it is read again. The
// connection is locked while it is used. Returns an empty string, or why
// the screen cannot be read back (a server that refuses).
std::string read_back_x_screen(Display *display, Window window, int width, int height,
                               const std::function<bool()> &await_saved, bool *saved,
                               ShownImage *image);

#endif
