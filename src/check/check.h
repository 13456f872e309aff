// The check that --check asks for: the saved file read back from the disk
// and the screen read back from the display, compared pixel by pixel at the
// palette's precision, with one line of verdict and, where they differ, a
// picture of where.
#ifndef TEST_SKIN_CHECK_CHECK_H
#define TEST_SKIN_CHECK_CHECK_H

#include <functional>

// The whole check of the 640x480 frame: waits for the save of file_name
// to end (saved_file() tells whether it succeeded), so that the file is on
// the disk, then reads the screen back as it shows the frame now and the
// file back from the disk, says the verdict on standard output (see
// run/platform.h for when a line is said), and saves the picture of the
// differences as picture_name (replacing it whole) or removes one left
// from an earlier check. Returns 0 when they agree, 5 when they differ, 6
// when the screen cannot be read back; and 3 when the file was not saved,
// which leaves nothing to check. *unwritten is 0, or the errno of a
// verdict that could not be written.
int check_screen(const std::function<bool()> &saved_file, const char *file_name,
                 const char *picture_name, int *unwritten);

#endif
