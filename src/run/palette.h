// The grey ramp in the top 64 palette entries, and the strip that shows all
// 256 entries side by side.
#ifndef TEST_SKIN_RUN_PALETTE_H
#define TEST_SKIN_RUN_PALETTE_H

struct BITMAP;

// Sets palette entry 192 + k to grey level k, for k = 0..63, one entry at a
// time; entries 0..191 are left as they are.
void set_grey_ramp();

// Draws one column per palette index, x = 352..607 showing index x - 352,
// over rows 273..288. The drawing mode must be solid.
void draw_colour_strip(BITMAP *bmp);

// The palette entry the colour strip shows at pixel (x, y), or -1 where the
// strip is not.
int colour_strip_entry(int x, int y);

#endif
