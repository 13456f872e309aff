// The library's drivers a DOS program links in, for a program's one source
// file to include: on DOS the library links every driver its lists name.
// The run installs no sound, MIDI or joystick, and draws in 8-bit colour
// only, so those are left out; every graphics driver stays, for the mode
// set's autodetection.
#ifndef TEST_SKIN_DOS_LINKED_DRIVERS_H
#define TEST_SKIN_DOS_LINKED_DRIVERS_H

#include <allegro.h>

BEGIN_COLOR_DEPTH_LIST
   COLOR_DEPTH_8
END_COLOR_DEPTH_LIST
BEGIN_DIGI_DRIVER_LIST
END_DIGI_DRIVER_LIST
BEGIN_MIDI_DRIVER_LIST
END_MIDI_DRIVER_LIST
BEGIN_JOYSTICK_DRIVER_LIST
END_JOYSTICK_DRIVER_LIST

#endif
