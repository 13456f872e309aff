// The run's check, as --check asks for it: the saved file read back from
// the disk and the screen read back from the display, both through the
// platform, compared by check/ at the palette's precision, with one line of
// verdict and, where they differ, a picture of where.
#ifndef TEST_SKIN_RUN_CHECK_STEP_H
#define TEST_SKIN_RUN_CHECK_STEP_H

#include "run/platform.h"

// The whole check of the 640x480 frame: waits until the file saved as
// names.saved is in place (where it was encoded at all), reads the screen
// back as it shows the frame then and the file back from the disk, says the
// verdict on standard output, and saves the picture of the differences as
// names.differences (replacing it whole) or removes one left from an
// earlier check. Returns 0 when they agree, 5 when they differ, 6 when the
// screen cannot be read back or compared; and 3 when the file was not
// saved, which leaves nothing to check. *unwritten is 0, or the errno of a
// verdict that could not be written.
int check_the_screen(const Platform &platform, bool file_encoded, const FileNames &names, int *unwritten);

#endif
