// The floor no run of test_skin can beat: start the graphics library, set
// the 640x480 mode and return to text mode.
#include <allegro.h>

int main()
{
   if (allegro_init() != 0)
      return 1;
   if (set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0) != 0)
      return 2;
   set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
   return 0;
}
