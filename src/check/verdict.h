// The check's verdict, in one line.
#ifndef TEST_SKIN_CHECK_VERDICT_H
#define TEST_SKIN_CHECK_VERDICT_H

#include "check/bmp_read.h"
#include "check/comparison.h"
#include "check/shown_image.h"

#include <string>

// The line, without its line break: that file_name and the screen agree,
// or how they differ (how many pixels, the first with its place and both
// colours, the parts that hold them, the picture that marks them), on
// which screen.
std::string verdict(const SavedImage &saved, const ShownImage &shown, const Comparison &c,
                    const char *file_name, const char *picture_name);

#endif
