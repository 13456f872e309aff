// The verdict's line, on the documented template with known changes.
#include "check/verdict.h"

#include "check/comparison.h"
#include "check/shown_template.h"
#include "run/template.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

TEST(Verdict, TheVerdictNamesTheFirstPixelItsColoursAndTheParts)
{
   const struct {
      const char *name;
      std::vector<std::array<int, 2>> changed;  // shown as #102030
      std::string verdict;
   } cases[] = {
       {"a frame pixel", {{5, 0}},
        "test_skin.bmp and the screen differ: 1 of 307200 pixels, the first at (5,0) shown "
        "#102030, saved #ffffff; in the frame lines; marked in test_skin-diff.bmp, on a 24-bit "
        "TrueColor screen"},
       {"two strip columns and a glyph", {{500, 280}, {360, 280}, {357, 36}},
        "test_skin.bmp and the screen differ: 3 of 307200 pixels, the first at (357,36) shown "
        "#102030, saved #ff5555; in the glyph grid, the colour strip (entries 8, 148); marked in "
        "test_skin-diff.bmp, on a 24-bit TrueColor screen"},
       {"stripes and a panel", {{5, 1}, {100, 100}},
        "test_skin.bmp and the screen differ: 2 of 307200 pixels, the first at (5,1) shown "
        "#102030, saved #0000aa; in the striped regions, the panels; marked in "
        "test_skin-diff.bmp, on a 24-bit TrueColor screen"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ShownTemplate f;
      for (const auto &p : c.changed)
         f.show(p[0], p[1], 0x10, 0x20, 0x30);
      const Comparison comparison = compare_images(f.saved, f.shown, template_layout());
      EXPECT_EQ(verdict(f.saved, f.shown, comparison, "test_skin.bmp", "test_skin-diff.bmp"), c.verdict);
   }
}

// The screen's kind as it reads: "an 8-bit", "a 16-bit".
TEST(Verdict, TheScreensArticleFitsItsDepth)
{
   const struct {
      const char *screen;
      const char *said;
   } cases[] = {{"8-bit PseudoColor", ", on an 8-bit PseudoColor screen"},
                {"11-bit GrayScale", ", on an 11-bit GrayScale screen"},
                {"16-bit TrueColor", ", on a 16-bit TrueColor screen"},
                {"24-bit TrueColor", ", on a 24-bit TrueColor screen"}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.screen);
      ShownTemplate f;
      f.shown.screen = c.screen;
      const std::string said = verdict(f.saved, f.shown, compare_images(f.saved, f.shown, template_layout()), "a", "b");
      EXPECT_EQ(said.substr(said.size() - std::string(c.said).size()), c.said) << said;
   }
}

}  // namespace
