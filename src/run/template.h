// The template's backdrop: three striped regions, white frame lines, black
// panels and a grid of 35 labelled glyph cells.
#ifndef TEST_SKIN_RUN_TEMPLATE_H
#define TEST_SKIN_RUN_TEMPLATE_H

#include "check/comparison.h"

struct BITMAP;

// Draws the backdrop on a 640x480 8-bit bitmap that is all index 0, with the
// library's drawing mode solid and text background 0; leaves the drawing
// mode solid. The three 16x16 pattern tiles it creates stay allocated until
// the process ends. Returns false, having drawn nothing, when a tile cannot
// be allocated.
bool draw_template(BITMAP *bmp);

// Which part of the backdrop draws pixel (x, y) of the 640x480 frame last:
// the striped regions, the frame lines, the black panels, or the glyph
// grid (its lines and labelled cells). The colour strip, drawn over them
// all, is the palette's (see palette.h).
enum class TemplatePart { stripes, frame, panel, glyph_grid };
TemplatePart template_part(int x, int y);

// Where each pixel of the frame lies, as the check names the parts that
// hold its differences: the colour strip over the parts above.
FrameLayout template_layout();

// The one-character label of glyph cell n (n = 5*row + column). The string
// lives in a buffer of this function's own and is overwritten by the next
// call, so draw it at once.
const char *glyph_label(int n);

#endif
