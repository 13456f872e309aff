// The grey ramp in palette entries 192..255 and the 256-entry colour strip
// at the bottom of the top-right panel.
#include "run/palette.h"

#include <allegro.h>

namespace {

const int ramp_first = 192;
const int strip_left = 352;
const int strip_top = 273;
const int strip_bottom = 288;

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
      vline(bmp, x, strip_top, strip_bottom, x - strip_left);
}

int colour_strip_entry(int x, int y)
{
   if (x < strip_left || x > strip_left + 255 || y < strip_top || y > strip_bottom)
      return -1;
   return x - strip_left;
}
