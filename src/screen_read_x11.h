// The save's reads of the screen, taken straight from the frame's lines on
// the library's X drivers.
//
// The library's BMP writer reads the bitmap it saves one getpixel at a
// time. On the X drivers' 8-bit screen each getpixel goes through the
// driver's line hooks, which for a read do nothing but cost more than the
// read itself. The screen there is an 8-bit frame in memory whose lines the
// bitmap lists, so its pixels can be read from those lines directly, as the
// library's own getpixel does after its hooks. These functions give a view
// of the screen, for as long as it is saved, a drawing table of its own that
// does so, after sending the driver any line it has yet to send, as the
// first getpixel would. They rely on the library's bitmap and drawing table
// layout (its public header), and take the shortcut only when the running
// driver is one of the library's X drivers, the view is an 8-bit sub-bitmap
// of the screen whose getpixel is the library's plain 8-bit one, and its
// lines are found as a memory bitmap's are; otherwise the view reads
// through the driver.
#ifndef TEST_SKIN_SCREEN_READ_X11_H
#define TEST_SKIN_SCREEN_READ_X11_H

#include <allegro.h>

// A view's reads while it is saved: the table it reads through, and the
// driver's, to put back.
struct DirectReads {
   BITMAP *view;
   GFX_VTABLE *driver_table;  // null when the shortcut was not taken
   GFX_VTABLE table;
};

// Makes view read its pixels from its lines, where the checks above allow.
// Returns whether it does.
bool read_directly(BITMAP *view, DirectReads *reads);

// Puts back the view's own table, if read_directly changed it.
void read_through_driver(DirectReads *reads);

// A view read directly for as long as this lives, where the checks above
// allow, and through the driver again at its end. The view must outlive it.
class ScreenReadDirectly {
public:
   explicit ScreenReadDirectly(BITMAP *view) { read_directly(view, &reads); }
   ~ScreenReadDirectly() { read_through_driver(&reads); }
   ScreenReadDirectly(const ScreenReadDirectly &) = delete;
   ScreenReadDirectly &operator=(const ScreenReadDirectly &) = delete;

private:
   DirectReads reads;
};

#endif
