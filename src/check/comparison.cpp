// The comparison of the saved image with the screen; see the header.
#include "check/comparison.h"

#include "check/channel_mask.h"
#include "run/palette.h"
#include "run/template.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace {

// The palette's precision: 6-bit levels.
const int palette_bits = 6;

ComparedPart part_of(int x, int y)
{
   if (colour_strip_entry(x, y) >= 0)
      return colour_strip;
   switch (template_part(x, y)) {
   case TemplatePart::stripes:
      return striped_regions;
   case TemplatePart::frame:
      return frame_lines;
   case TemplatePart::panel:
      return panels;
   case TemplatePart::glyph_grid:
      return glyph_grid;
   }
   return striped_regions;
}

}  // namespace

namespace {

// The bits of a channel that both sides hold.
int shared_bits(int shown_bits)
{
   return std::min(palette_bits, shown_bits);
}

// A channel of value_bits bits, reduced to its top bits.
unsigned reduce(unsigned value, int value_bits, int bits)
{
   return value >> (value_bits - bits);
}

}  // namespace

bool channel_agrees(uint16_t shown, int shown_bits, unsigned char saved)
{
   const int bits = shared_bits(shown_bits);
   return bits > 0 && reduce(shown, 16, bits) == reduce(saved, 8, bits);
}

Comparison compare_images(const SavedImage &saved, const ShownImage &shown)
{
   Comparison c;
   c.pixels = long(saved.width) * saved.height;

   // The rule of channel_agrees, worked out once for each palette entry and
   // each colour shown rather than for every pixel: both sides' channels
   // reduced to the bits they share, packed 8 bits a channel.
   int bits[3];
   for (int ch = 0; ch < 3; ch++)
      bits[ch] = shared_bits(shown.bits[ch]);
   const bool any_bits = bits[0] > 0 && bits[1] > 0 && bits[2] > 0;
   auto reduced = [&](const unsigned (&rgb)[3], int from_bits) {
      uint32_t packed = 0;
      for (int ch = 0; ch < 3; ch++)
         packed = packed << 8 | reduce(rgb[ch], from_bits, bits[ch]);
      return packed;
   };
   uint32_t saved_reduced[256];
   for (int i = 0; i < 256; i++) {
      const unsigned rgb[3] = {saved.palette[i][0], saved.palette[i][1], saved.palette[i][2]};
      saved_reduced[i] = reduced(rgb, 8);
   }
   // A TrueColor value's channels lie in it; any other visual's colours are
   // looked up once for each value.
   int shift[3] = {}, field_bits[3] = {};
   for (int ch = 0; ch < 3; ch++) {
      const ChannelField field = channel_field(shown.masks[ch]);
      shift[ch] = field.shift;
      field_bits[ch] = field.bits;
   }
   std::map<uint32_t, uint32_t> shown_reduced;
   auto reduced_shown = [&](uint32_t value) {
      if (shown.true_colour) {
         uint32_t packed = 0;
         for (int ch = 0; ch < 3; ch++)
            packed = packed << 8 |
                     reduce((value & shown.masks[ch]) >> shift[ch], field_bits[ch], bits[ch]);
         return packed;
      }
      const auto known = shown_reduced.find(value);
      if (known != shown_reduced.end())
         return known->second;
      const std::array<uint16_t, 3> colour = shown.colour(value);
      const unsigned rgb[3] = {colour[0], colour[1], colour[2]};
      return shown_reduced[value] = reduced(rgb, 16);
   };

   // A colormap of values of up to 16 bits in a table, so that each pixel
   // costs a look: every value the colormap holds, and any other as
   // colour() gives it (black).
   const uint32_t table_mask = shown.value_mask <= 0xffff ? shown.value_mask : 0;
   std::vector<uint32_t> table;
   if (!shown.true_colour && any_bits && table_mask) {
      const unsigned black[3] = {0, 0, 0};
      table.assign(size_t(table_mask) + 1, reduced(black, 16));
      for (const auto &entry : shown.colormap) {
         const unsigned rgb[3] = {entry.second[0], entry.second[1], entry.second[2]};
         table[entry.first & table_mask] = reduced(rgb, 16);
      }
   }

   // On TrueColor the same, as bits of the value itself: a value agrees
   // with an entry when its channels' shared bits are the entry's.
   uint32_t shared_mask = 0, in_value[256] = {};
   for (int ch = 0; shown.true_colour && any_bits && ch < 3; ch++) {
      const int low = shift[ch] + field_bits[ch] - bits[ch];
      shared_mask |= ((1u << bits[ch]) - 1) << low;
      for (int i = 0; i < 256; i++)
         in_value[i] |= reduce(saved.palette[i][ch], 8, bits[ch]) << low;
   }

   uint32_t last_value = 0, last_reduced = any_bits ? reduced_shown(0) : 0;
   // A row of the saved image against the screen's values, those of its
   // part on the screen from x0 to x1 (exclusive), indexed by x (of either
   // width).
   auto compare_row = [&](int y, int x0, int x1, const auto *values) {
      const size_t row = size_t(y) * saved.width;
      const unsigned char *entries = saved.pixels.data() + row;
      for (int x = 0; x < saved.width; x++) {
         if (x >= x0 && x < x1) {
            if (shown.true_colour) {
               // The common case, in a loop of its own: a run of agreeing pixels.
               while (x < x1 && (values[x] & shared_mask) == in_value[entries[x]])
                  x++;
               if (x == saved.width)
                  break;
               if (x == x1) {
                  x--;
                  continue;
               }
            } else if (!table.empty()) {
               while (x < x1 && table[values[x] & table_mask] == saved_reduced[entries[x]])
                  x++;
               if (x == saved.width)
                  break;
               if (x == x1) {
                  x--;
                  continue;
               }
            } else {
               // Neighbouring pixels mostly show the same value.
               if (values[x] != last_value) {
                  last_value = values[x];
                  last_reduced = reduced_shown(last_value);
               }
               if (last_reduced == saved_reduced[entries[x]])
                  continue;
            }
         }
         // Marked pixel by pixel only once one differs.
         if (c.differs.empty())
            c.differs.assign(size_t(c.pixels), 0);
         c.differs[row + x] = 1;
         if (c.differing++ == 0) {
            c.first_x = x;
            c.first_y = y;
         }
         c.in_part[part_of(x, y)] = true;
         const int entry = colour_strip_entry(x, y);
         if (entry >= 0)
            c.in_entry[entry] = true;
      }
   };
   for (int y = 0; y < saved.height; y++) {
      const bool row_shown = any_bits && y >= shown.top && y < shown.top + shown.shown_height;
      const int x0 = row_shown ? shown.left : saved.width;
      const int x1 = row_shown ? shown.left + shown.shown_width : saved.width;
      const size_t at = row_shown ? size_t(y - shown.top) * shown.stride : 0;
      // The row's values from x = 0 on, of which those from x0 are read.
      if (shown.bytes)
         compare_row(y, x0, x1, row_shown ? shown.bytes + at - x0 : shown.bytes);
      else if (shown.words)
         compare_row(y, x0, x1, row_shown ? shown.words + at - x0 : shown.words);
      else
         compare_row(y, x0, x1, row_shown ? shown.values + at - x0 : shown.values);
   }
   return c;
}

