// Which graphics driver runs: the check each of the program's X-driver
// shortcuts makes before it reaches into the driver.
#ifndef TEST_SKIN_X_DRIVER_H
#define TEST_SKIN_X_DRIVER_H

// Whether the running driver is one of the library's own X drivers,
// windowed or full screen, showing an 8-bit screen.
bool x_driver_on_8_bit_screen();

#endif
