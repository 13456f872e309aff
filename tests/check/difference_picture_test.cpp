// The picture of a check's differences, on the documented template with
// known changes.
#include "check/difference_picture.h"

#include "check/comparison.h"
#include "check/shown_template.h"
#include "run/template.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The picture: 24 bits, the template dimmed to a third, and magenta, which
// no dimmed colour reaches, exactly where the pixels differ.
TEST(DifferencePicture, MarksExactlyTheDifferingPixels)
{
   ShownTemplate f;
   for (int y = 200; y < 210; y++)
      for (int x = 400; x < 430; x++)
         f.show(x, y, 0x10, 0x20, 0x30);
   const Comparison c = compare_images(f.saved, f.shown, template_layout());
   const std::vector<unsigned char> picture = difference_picture(f.saved, c);
   ASSERT_EQ(picture.size(), 54u + 640 * 3 * 480);
   EXPECT_EQ(picture[0], 'B');
   EXPECT_EQ(picture[28], 24);
   long magenta = 0;
   for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
         const unsigned char *bgr = &picture[54 + 3 * (size_t(479 - y) * width + x)];
         const bool marked = bgr[0] == 255 && bgr[1] == 0 && bgr[2] == 255;
         const bool differs = x >= 400 && x < 430 && y >= 200 && y < 210 &&
                              c.differs[size_t(y) * width + x];
         ASSERT_EQ(marked, differs) << x << "," << y;
         magenta += marked;
         if (!marked) {
            const unsigned char *saved = f.saved.palette[f.saved.pixels[size_t(y) * width + x]];
            ASSERT_EQ(bgr[2], saved[0] / 3) << x << "," << y;
            ASSERT_LE(bgr[0], 85);
         }
      }
   EXPECT_EQ(magenta, c.differing);
}

}  // namespace
