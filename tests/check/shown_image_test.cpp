// What a shown value's colour is: a TrueColor channel scaled as the X
// server reports it.
#include "check/shown_image.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// A TrueColor channel of n bits is shown as the X server reports it, scaled
// to the whole range: 16-bit magenta is #ff00ff, not #f800f8.
TEST(ShownImage, ATrueColourChannelIsScaledAsTheServerReportsIt)
{
   ShownImage shown;
   shown.true_colour = true;
   shown.masks[0] = 0xf800, shown.masks[1] = 0x7e0, shown.masks[2] = 0x1f;
   const std::array<uint16_t, 3> magenta = {0xffff, 0, 0xffff};
   EXPECT_EQ(shown.colour(0xf81f), magenta);
   // 1 of 5 bits, 10 of 6: 0x0842 and 0x28a2, as the server says.
   const std::array<uint16_t, 3> dim = {0x0842, 0x28a2, 0};
   EXPECT_EQ(shown.colour(1u << 11 | 10u << 5), dim);
}

}  // namespace
