// The X drivers' screen updates held back while the template is drawn.
//
// On the library's X drivers every drawing call on the screen converts the
// area it drew and sends it to the X server: for the template, some 320
// conversions and image puts that no one sees, as the next call covers
// them. The driver skips its update when a drawing call runs inside
// another, which its own flag tells; these functions raise that flag for
// the whole drawing and then send the frame once. They rely on two symbols
// of the X driver that its headers do not declare, _xwin_in_gfx_call (the
// flag) and _xwin_update_screen(x, y, w, h) (the update), looked up when
// the program runs, and are taken only when both are there, the running
// driver is one of the library's X drivers on an 8-bit screen whose
// drawing goes through the driver's own routines, and no drawing call is
// under way; otherwise drawing updates the display call by call.
#ifndef TEST_SKIN_SCREEN_UPDATES_X11_H
#define TEST_SKIN_SCREEN_UPDATES_X11_H

// From now on drawing on the screen is not sent to the display, where the
// checks above allow. Returns whether it is held.
bool hold_screen_updates();

// Sends the whole visible frame to the display once, if updates were held,
// and lets each drawing call update it again.
void release_screen_updates();

// The screen's updates held for as long as it lives, where the checks above
// allow, and the frame sent once at its end.
class HeldScreenUpdates {
public:
   HeldScreenUpdates() { hold_screen_updates(); }
   ~HeldScreenUpdates() { release_screen_updates(); }
   HeldScreenUpdates(const HeldScreenUpdates &) = delete;
   HeldScreenUpdates &operator=(const HeldScreenUpdates &) = delete;
};

#endif
