// The check that --check asks for: the saved file read back from the disk
// and the screen read back from the display, compared pixel by pixel at the
// palette's precision, with one line of verdict and, where they differ, a
// picture of where.
#ifndef TEST_SKIN_CHECK_CHECK_H
#define TEST_SKIN_CHECK_CHECK_H

#include <functional>

// The whole check of the 640x480 frame: reads the screen back while the
// save of file_name goes on, then waits for the save (saved_file() tells
// whether it succeeded), reads the file back, says the verdict on standard
// output (see run/platform.h for when a line is said), and saves the
// picture of the differences as picture_name (replacing it whole) or
// removes one left from an earlier check. Returns 0 when they agree, 5 when
// they differ, 6 when the screen cannot be read back; and 3 when the file
// was not saved, which leaves nothing to check.
int check_screen(const std::function<bool()> &saved_file, const char *file_name,
                 const char *picture_name);

#endif
