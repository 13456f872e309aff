// The comparison of the saved image with the screen; see the header.
#include "check/comparison.h"

#include "check/channel_mask.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace {

// The palette's precision: 6-bit levels.
const int palette_bits = 6;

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

// The rule of channel_agrees, worked out once for each palette entry and
// each colour shown rather than for every pixel: both sides' channels
// reduced to the bits they share, packed 8 bits a channel. A pixel agrees
// where the two packed colours are equal.
struct Reduction {
   int bits[3] = {};
   bool any_bits = false;
   uint32_t saved[256] = {};
   // A TrueColor value's channels: where each lies in it.
   int shift[3] = {}, field_bits[3] = {};
   // On TrueColor, the same as bits of the value itself: a value agrees
   // with an entry when its bits in shared_mask are in_value[entry].
   uint32_t shared_mask = 0, in_value[256] = {};
   // A colormap of values of up to 16 bits, as a table: every value the
   // colormap holds, and any other as colour() gives it (black).
   uint32_t table_mask = 0;
   std::vector<uint32_t> table;
   // Any other colormap's colours, found once for each value.
   std::map<uint32_t, uint32_t> found;

   uint32_t packed(const unsigned (&rgb)[3], int from_bits) const
   {
      uint32_t value = 0;
      for (int ch = 0; ch < 3; ch++)
         value = value << 8 | reduce(rgb[ch], from_bits, bits[ch]);
      return value;
   }
};

void reduce_saved(const SavedImage &saved, const ShownImage &shown, Reduction *r)
{
   for (int ch = 0; ch < 3; ch++)
      r->bits[ch] = shared_bits(shown.bits[ch]);
   r->any_bits = r->bits[0] > 0 && r->bits[1] > 0 && r->bits[2] > 0;
   for (int i = 0; i < 256; i++) {
      const unsigned rgb[3] = {saved.palette[i][0], saved.palette[i][1], saved.palette[i][2]};
      r->saved[i] = r->packed(rgb, 8);
   }
}

void reduce_true_colour(const SavedImage &saved, const ShownImage &shown, Reduction *r)
{
   for (int ch = 0; ch < 3; ch++) {
      const ChannelField field = channel_field(shown.masks[ch]);
      r->shift[ch] = field.shift;
      r->field_bits[ch] = field.bits;
   }
   for (int ch = 0; shown.true_colour && r->any_bits && ch < 3; ch++) {
      const int low = r->shift[ch] + r->field_bits[ch] - r->bits[ch];
      r->shared_mask |= ((1u << r->bits[ch]) - 1) << low;
      for (int i = 0; i < 256; i++)
         r->in_value[i] |= reduce(saved.palette[i][ch], 8, r->bits[ch]) << low;
   }
}

void reduce_colormap(const ShownImage &shown, Reduction *r)
{
   r->table_mask = shown.value_mask <= 0xffff ? shown.value_mask : 0;
   if (shown.true_colour || !r->any_bits || !r->table_mask)
      return;
   const unsigned black[3] = {0, 0, 0};
   r->table.assign(size_t(r->table_mask) + 1, r->packed(black, 16));
   for (const auto &entry : shown.colormap) {
      const unsigned rgb[3] = {entry.second[0], entry.second[1], entry.second[2]};
      r->table[entry.first & r->table_mask] = r->packed(rgb, 16);
   }
}

// A value's packed colour, for a screen whose values fit no table.
uint32_t reduced_shown(const ShownImage &shown, Reduction *r, uint32_t value)
{
   if (shown.true_colour) {
      uint32_t packed = 0;
      for (int ch = 0; ch < 3; ch++)
         packed = packed << 8 | reduce((value & shown.masks[ch]) >> r->shift[ch], r->field_bits[ch], r->bits[ch]);
      return packed;
   }
   const auto known = r->found.find(value);
   if (known != r->found.end())
      return known->second;
   const std::array<uint16_t, 3> colour = shown.colour(value);
   const unsigned rgb[3] = {colour[0], colour[1], colour[2]};
   return r->found[value] = r->packed(rgb, 16);
}

// Notes the differing pixel (x, y), marking pixels one by one only once
// one differs, and the parts that hold it.
void note_difference(Comparison *c, const FrameLayout &layout, int width, int x, int y)
{
   if (c->differs.empty())
      c->differs.assign(size_t(c->pixels), 0);
   c->differs[size_t(y) * width + x] = 1;
   if (c->differing++ == 0) {
      c->first_x = x;
      c->first_y = y;
   }
   c->in_part[layout.part_at(x, y)] = true;
   const int entry = layout.strip_entry_at(x, y);
   if (entry >= 0)
      c->in_entry[entry] = true;
}

// The first pixel from x on, before x1, that does not agree, by whichever
// of the three ways the screen allows: TrueColor bits, a colormap's table,
// or each value's colour (neighbouring pixels mostly show the same value).
// values is indexed by x, of either width; entries are the saved row's.
template <typename Value>
int first_differing(const ShownImage &shown, Reduction *r, const Value *values, const unsigned char *entries,
                    int x, int x1, uint32_t *last_value, uint32_t *last_reduced)
{
   if (shown.true_colour) {
      while (x < x1 && (values[x] & r->shared_mask) == r->in_value[entries[x]])
         x++;
      return x;
   }
   if (!r->table.empty()) {
      while (x < x1 && r->table[values[x] & r->table_mask] == r->saved[entries[x]])
         x++;
      return x;
   }
   for (; x < x1; x++) {
      if (values[x] != *last_value) {
         *last_value = values[x];
         *last_reduced = reduced_shown(shown, r, *last_value);
      }
      if (*last_reduced != r->saved[entries[x]])
         break;
   }
   return x;
}

// Row y of the saved image against the screen's values of its part on the
// screen, from x0 to x1 (exclusive); every pixel outside that part differs.
template <typename Value>
void compare_row(const SavedImage &saved, const ShownImage &shown, const FrameLayout &layout, Reduction *r,
                 int y, int x0, int x1, const Value *values, uint32_t *last_value, uint32_t *last_reduced,
                 Comparison *c)
{
   const unsigned char *entries = saved.pixels.data() + size_t(y) * saved.width;
   for (int x = 0; x < saved.width; x++) {
      if (x >= x0 && x < x1) {
         x = first_differing(shown, r, values, entries, x, x1, last_value, last_reduced);
         if (x == x1) {
            x--;
            continue;
         }
      }
      note_difference(c, layout, saved.width, x, y);
   }
}

}  // namespace

bool channel_agrees(uint16_t shown, int shown_bits, unsigned char saved)
{
   const int bits = shared_bits(shown_bits);
   return bits > 0 && reduce(shown, 16, bits) == reduce(saved, 8, bits);
}

Comparison compare_images(const SavedImage &saved, const ShownImage &shown, const FrameLayout &layout)
{
   Comparison c;
   c.pixels = long(saved.width) * saved.height;
   Reduction r;
   reduce_saved(saved, shown, &r);
   reduce_true_colour(saved, shown, &r);
   reduce_colormap(shown, &r);

   uint32_t last_value = 0, last_reduced = r.any_bits ? reduced_shown(shown, &r, 0) : 0;
   for (int y = 0; y < saved.height; y++) {
      const bool row_shown = r.any_bits && y >= shown.top && y < shown.top + shown.shown_height;
      const int x0 = row_shown ? shown.left : saved.width;
      const int x1 = row_shown ? shown.left + shown.shown_width : saved.width;
      const size_t at = row_shown ? size_t(y - shown.top) * shown.stride : 0;
      // The row's values from x = 0 on, of which those from x0 are read.
      if (shown.bytes)
         compare_row(saved, shown, layout, &r, y, x0, x1, row_shown ? shown.bytes + at - x0 : shown.bytes,
                     &last_value, &last_reduced, &c);
      else if (shown.words)
         compare_row(saved, shown, layout, &r, y, x0, x1, row_shown ? shown.words + at - x0 : shown.words,
                     &last_value, &last_reduced, &c);
      else
         compare_row(saved, shown, layout, &r, y, x0, x1, row_shown ? shown.values + at - x0 : shown.values,
                     &last_value, &last_reduced, &c);
   }
   return c;
}
