// The comparison of --check: the rule for a channel, as the documentation
// states it, worked through by hand; and the comparison on the documented
// template with known changes, as its verdict tells it.
#include "check/comparison.h"

#include "check/channel_mask.h"
#include "check/shown_template.h"
#include "run/template.h"
#include "check/verdict.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// shown: the screen's channel value in its own bits, put on top of 16 here.
TEST(ChannelAgrees, AtThePalettesPrecisionOrTheScreensWhereLess)
{
   const struct {
      const char *name;
      unsigned shown;  // in the screen's bits
      int bits;
      unsigned char saved;
      bool agrees;
   } cases[] = {
       // 8 bits a channel: both reduced to 6. Level 16 is shown as 65 and
       // saved as 64: both are 16 at 6 bits.
       {"24 bits, level 16", 65, 8, 64, true},
       {"24 bits, level 17 shown for 16", 68, 8, 64, false},
       {"24 bits, white", 255, 8, 255, true},
       // 10 bits: reduced to 6, 1023 and 255 are both 63.
       {"30 bits, white", 1023, 10, 255, true},
       {"30 bits, 62 of 63 shown", 1000, 10, 255, false},
       // 5 bits (red and blue at 16 bits): level 21, saved 85, is 10 at 5 bits.
       {"16 bits, red level 21", 10, 5, 85, true},
       {"16 bits, one step off", 11, 5, 85, false},
       // 3 and 2 bits (an 8-bit 3-3-2 visual): saved 170 is 5, and 2.
       {"3 bits", 5, 3, 170, true},
       {"3 bits, one step off", 4, 3, 170, false},
       {"2 bits", 2, 2, 170, true},
       // A colormap's 16-bit colour with 8 significant bits.
       {"colormap, 0x55", 0x55, 8, 85, true},
       {"no bits at all", 0, 0, 0, false},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const uint16_t shown = c.bits ? static_cast<uint16_t>(c.shown << (16 - c.bits)) : 0;
      EXPECT_EQ(channel_agrees(shown, c.bits, c.saved), c.agrees);
   }
}

TEST(CompareImages, AnExactScreenAgrees)
{
   const ShownTemplate f;
   const Comparison c = compare_images(f.saved, f.shown, template_layout());
   EXPECT_EQ(c.pixels, 307200);
   EXPECT_EQ(c.differing, 0);
   EXPECT_EQ(verdict(f.saved, f.shown, c, "test_skin.bmp", "test_skin-diff.bmp"),
             "test_skin.bmp and the screen agree: all 307200 pixels, on a 24-bit TrueColor screen");
}

// A window over the frame: every pixel under it differs but where the
// template has the cover's own colour (black, in a panel).
TEST(CompareImages, ACoveredRectangleDiffersWhereTheTemplateIsNotItsColour)
{
   ShownTemplate f;
   long expected = 0;
   for (int y = 100; y < 140; y++)
      for (int x = 20; x < 70; x++) {
         f.show(x, y, 0, 0, 0);
         // Black in the file: the panel and the stripes' gaps (index 0).
         expected += f.saved.pixels[size_t(y) * width + x] != 0;
      }
   const Comparison c = compare_images(f.saved, f.shown, template_layout());
   EXPECT_EQ(c.differing, expected);
   EXPECT_GT(expected, 0);
   EXPECT_GE(c.first_x, 20);
   EXPECT_LT(c.first_x, 70);
   EXPECT_EQ(c.first_y, 100);
   for (size_t i = 0; i < c.differs.size(); i++) {
      const int x = int(i % width), y = int(i / width);
      if (c.differs[i]) {
         ASSERT_TRUE(x >= 20 && x < 70 && y >= 100 && y < 140) << x << "," << y;
      }
   }
}

// On a colormap's screen each value's colour is the colormap's: a value
// whose colour is the saved one agrees, whatever the value.
TEST(CompareImages, ThroughAColormap)
{
   ShownTemplate f;
   f.shown.true_colour = false;
   f.shown.bits[0] = f.shown.bits[1] = f.shown.bits[2] = 8;
   // Values 1000 + entry, each the entry's own colour but for entry 15's
   // (the frame's white), shown as 16-bit grey 0x7f7f.
   for (size_t i = 0; i < f.values->size(); i++)
      (*f.values)[i] = 1000 + f.saved.pixels[i];
   for (int e = 0; e < 256; e++) {
      const unsigned char *c = f.saved.palette[e];
      f.shown.colormap[1000 + e] = {uint16_t(c[0] * 257), uint16_t(c[1] * 257), uint16_t(c[2] * 257)};
   }
   f.shown.colormap[1015] = {0x7f7f, 0x7f7f, 0x7f7f};
   const Comparison c = compare_images(f.saved, f.shown, template_layout());
   long white = 0;
   for (uint8_t p : f.saved.pixels)
      white += p == 15;
   EXPECT_EQ(c.differing, white);
   EXPECT_EQ(c.first_x, 0);
   EXPECT_EQ(c.first_y, 0);
   EXPECT_NE(verdict(f.saved, f.shown, c, "a", "b").find("shown #7f7f7f, saved #ffffff"), std::string::npos);
}

// Where the screen shows only part of the frame, the rest differs; a strip
// whose every other entry differs is told by count.
TEST(CompareImages, PixelsOffTheScreenDiffer)
{
   ShownTemplate f;
   f.shown.shown_width = 320;
   f.shown.read_note = " (read from the program's window, as the X server will not read its root)";
   const Comparison c = compare_images(f.saved, f.shown, template_layout());
   EXPECT_EQ(c.differing, 320 * 480);
   EXPECT_EQ(c.first_x, 320);
   const std::string said = verdict(f.saved, f.shown, c, "test_skin.bmp", "test_skin-diff.bmp");
   EXPECT_NE(said.find("the first at (320,0) not on the screen, saved #ffffff"), std::string::npos) << said;
   EXPECT_NE(said.find("the colour strip (entries 0-255)"), std::string::npos) << said;
   EXPECT_NE(said.find("(read from the program's window, as the X server will not read its root)"),
             std::string::npos)
       << said;

   ShownTemplate every_other;
   for (int x = 352; x <= 607; x += 2)
      every_other.show(x, 280, 0x10, 0x20, 0x30);
   const Comparison strip = compare_images(every_other.saved, every_other.shown, template_layout());
   EXPECT_NE(verdict(every_other.saved, every_other.shown, strip, "a", "b").find("(128 of its 256 entries)"),
             std::string::npos);
}

// One rule for every screen: on pseudo-random screens of each layout, a
// pixel differs exactly when channel_agrees, the rule as stated, says one
// of its channels does not agree, its colour as the screen shows it; and a
// TrueColor screen and a colormap of the same colours (an 8-bit TrueColor
// and a StaticColor one, both 3-3-2) are compared alike.
TEST(CompareImages, EveryPixelIsComparedByTheOneRule)
{
   const struct {
      const char *name;
      uint32_t masks[3];
   } layouts[] = {{"24-bit", {0xff0000, 0xff00, 0xff}},
                  {"16-bit 5-6-5", {0xf800, 0x7e0, 0x1f}},
                  {"15-bit 5-5-5", {0x7c00, 0x3e0, 0x1f}},
                  {"8-bit 3-3-2", {0x7, 0x38, 0xc0}},
                  {"30-bit", {0x3ff00000, 0xffc00, 0x3ff}}};
   for (const auto &layout : layouts)
      for (bool through_colormap : {false, true}) {
         SCOPED_TRACE(std::string(layout.name) + (through_colormap ? ", through a colormap" : ""));
         ShownTemplate f;
         f.shown.true_colour = !through_colormap;
         uint32_t all = 0;
         for (int ch = 0; ch < 3; ch++) {
            f.shown.masks[ch] = layout.masks[ch];
            f.shown.bits[ch] = channel_field(layout.masks[ch]).bits;
            all |= layout.masks[ch];
         }
         // Each pixel the saved colour in the layout's bits, now and then a
         // bit off, as a screen that shows it nearly right.
         uint32_t random = 12345;
         for (size_t i = 0; i < f.values->size(); i++) {
            const unsigned char *rgb = f.saved.palette[f.saved.pixels[i]];
            uint32_t v = 0;
            for (int ch = 0; ch < 3; ch++) {
               const ChannelField field = channel_field(layout.masks[ch]);
               const uint32_t level = field.bits >= 8 ? uint32_t(rgb[ch]) << (field.bits - 8)
                                                      : uint32_t(rgb[ch]) >> (8 - field.bits);
               v |= level << field.shift;
            }
            random = random * 1103515245 + 12345;
            if ((random >> 16) % 7 == 0)
               v ^= 1u << ((random >> 8) % 32);
            (*f.values)[i] = v & all;
         }
         if (through_colormap)
            for (uint32_t v : *f.values)
               f.shown.colormap[v] = {channel_16(channel_field(layout.masks[0]), v),
                                      channel_16(channel_field(layout.masks[1]), v),
                                      channel_16(channel_field(layout.masks[2]), v)};
         const Comparison c = compare_images(f.saved, f.shown, template_layout());
         long expected = 0;
         for (size_t i = 0; i < f.values->size(); i++) {
            const std::array<uint16_t, 3> shown = f.shown.colour((*f.values)[i]);
            const unsigned char *saved = f.saved.palette[f.saved.pixels[i]];
            bool agrees = true;
            for (int ch = 0; ch < 3; ch++)
               agrees = agrees && channel_agrees(shown[ch], f.shown.bits[ch], saved[ch]);
            expected += !agrees;
            ASSERT_EQ(c.differs[i] != 0, !agrees) << "pixel " << i;
         }
         EXPECT_EQ(c.differing, expected);
         EXPECT_GT(expected, 0);
      }
}

}  // namespace
