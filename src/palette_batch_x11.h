// Palette updates gathered into one on the library's X drivers.
//
// On an 8-bit screen over a true-colour X visual, the library's X driver
// converts and sends the whole frame each time a palette entry changes, so
// 64 set_color calls cost 64 frame conversions, 63 of which are never seen.
// The library has no public switch for this; these functions reach into the
// driver structure that its header exposes, and only while one of its own X
// drivers runs such a screen. Any other driver, or an 8-bit visual, where the
// X server applies the palette itself, is left alone.
#ifndef TEST_SKIN_PALETTE_BATCH_X11_H
#define TEST_SKIN_PALETTE_BATCH_X11_H

// From now on the driver's palette updates are gathered instead of applied;
// set_color still changes the library's palette at once.
void gather_palette_updates();

// Hands the driver all the gathered entries in one update, as the last of
// them would have left the screen, and stops gathering.
void apply_gathered_palette_updates();

// The driver's palette updates gathered for as long as it lives, where the
// checks above allow, and applied as one at its end.
class GatheredPaletteUpdates {
public:
   GatheredPaletteUpdates() { gather_palette_updates(); }
   ~GatheredPaletteUpdates() { apply_gathered_palette_updates(); }
   GatheredPaletteUpdates(const GatheredPaletteUpdates &) = delete;
   GatheredPaletteUpdates &operator=(const GatheredPaletteUpdates &) = delete;
};

#endif
