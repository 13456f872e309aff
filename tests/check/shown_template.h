// The documented template as a check sees it, for the check's tests: saved,
// and shown exactly on a 24-bit TrueColor screen, with pixels that can be
// shown otherwise.
#ifndef TEST_SKIN_TESTS_CHECK_SHOWN_TEMPLATE_H
#define TEST_SKIN_TESTS_CHECK_SHOWN_TEMPLATE_H

#include "check/bmp_read.h"
#include "check/shown_image.h"
#include "support/expected_template.h"

#include <memory>
#include <vector>

// The template shown on a 24-bit screen: 8 bits a channel, red on top.
struct ShownTemplate {
   SavedImage saved;
   ShownImage shown;
   ShownTemplate()
   {
      saved.width = shown.width = width;
      saved.height = shown.height = height;
      const auto levels = expected_palette();
      for (int i = 0; i < 256; i++)
         for (int c = 0; c < 3; c++)
            saved.palette[i][c] = static_cast<unsigned char>(levels[i][c] * 255 / 63);
      const std::vector<uint8_t> pixels = expected_pixels();
      saved.pixels.assign(pixels.begin(), pixels.end());
      values = std::make_shared<std::vector<uint32_t>>(pixels.size());
      for (size_t i = 0; i < pixels.size(); i++) {
         const unsigned char *c = saved.palette[pixels[i]];
         (*values)[i] = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
      }
      shown.values = values->data();
      shown.stride = width;
      shown.storage = values;
      shown.shown_width = width;
      shown.shown_height = height;
      shown.true_colour = true;
      shown.masks[0] = 0xff0000, shown.masks[1] = 0xff00, shown.masks[2] = 0xff;
      shown.bits[0] = shown.bits[1] = shown.bits[2] = 8;
      shown.screen = "24-bit TrueColor";
   }
   void show(int x, int y, unsigned r, unsigned g, unsigned b)
   {
      (*values)[size_t(y) * width + x] = r << 16 | g << 8 | b;
   }
   std::shared_ptr<std::vector<uint32_t>> values;
};

#endif
