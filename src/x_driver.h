// Which graphics driver runs: the check each of the program's X-driver
// shortcuts makes before it reaches into the driver.
#ifndef TEST_SKIN_X_DRIVER_H
#define TEST_SKIN_X_DRIVER_H

// Whether the running driver is one of the library's own X drivers,
// windowed or full screen, showing an 8-bit screen.
bool x_driver_on_8_bit_screen();

// Whether the running driver is one of the library's own X drivers.
bool x_driver_running();

// The class of the X driver's visual (StaticGray, say) when it is 8 bits
// deep but not PseudoColor, so that it has no palette the program can set;
// else null.
const char *eight_bit_visual_without_palette();

#endif
