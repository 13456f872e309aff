// The picture of a check's differences.
#ifndef TEST_SKIN_CHECK_DIFFERENCE_PICTURE_H
#define TEST_SKIN_CHECK_DIFFERENCE_PICTURE_H

#include "check/bmp_read.h"
#include "check/comparison.h"

#include <vector>

// A 24-bit BMP file of the saved image dimmed to a third, with every
// differing pixel in magenta, which no dimmed colour reaches.
std::vector<unsigned char> difference_picture(const SavedImage &saved, const Comparison &c);

#endif
