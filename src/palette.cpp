// The grey ramp in palette entries 192..255 and the 256-entry colour strip
// at the bottom of the top-right panel.
#include "palette.h"

#include <allegro.h>

namespace {

const int ramp_first = 192;
const int strip_left = 352;

}  // namespace

void set_grey_ramp()
{
   for (int c = ramp_first; c <= 255; c++) {
      const unsigned char level = static_cast<unsigned char>(c - ramp_first);
      RGB grey = {level, level, level, 0};
      set_color(c, &grey);
   }
}

void draw_colour_strip(BITMAP *bmp)
{
   for (int x = strip_left; x <= strip_left + 255; x++)
      vline(bmp, x, 273, 288, x - strip_left);
}
