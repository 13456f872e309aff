// The check's verdict, in one line.
#ifndef TEST_SKIN_CHECK_VERDICT_H
#define TEST_SKIN_CHECK_VERDICT_H

#include "check/bmp_read.h"
#include "check/comparison.h"
#include "check/shown_image.h"

#include <string>

// What became of the picture of the differences, picture_name: written
// (where they differ) or not needed (where they agree), or not written;
// not written, with an earlier check's picture still under its name; or,
// where they agree, an earlier check's picture that could not be removed.
enum class Picture { as_it_should_be, unwritten, stale, earlier_left };

// The line, without its line break: that file_name and the screen agree,
// or how they differ (how many pixels, the first with its place and both
// colours, the parts that hold them, the picture that marks them), on
// which screen (as shown.screen names it, with its read_note).
std::string verdict(const SavedImage &saved, const ShownImage &shown, const Comparison &c,
                    const char *file_name, const char *picture_name,
                    Picture picture = Picture::as_it_should_be);

// The line where there is nothing to compare: file_name and the screen
// cannot be compared, and why; as a printf format of those two strings too,
// for a line that must be made without allocating.
std::string uncompared(const char *file_name, const std::string &why);
const char *const uncompared_format = "%s and the screen cannot be compared: %s";

// The line where the file read back is not the image saved (why), which
// the check counts as a difference.
std::string unreadable(const char *file_name, const std::string &why);

#endif
