// Filling a ShownImage, and a shown value's colour; see the header.
#include "check/shown_image.h"

#include "check/channel_mask.h"

#include <utility>

namespace {

// The frame's size and the part of it on the screen.
void place(ShownImage *image, int frame_width, int frame_height, int at_left, int at_top, int part_width,
           int part_height, size_t row_stride, std::shared_ptr<const void> kept)
{
   image->width = frame_width;
   image->height = frame_height;
   image->left = at_left;
   image->top = at_top;
   image->shown_width = part_width;
   image->shown_height = part_height;
   image->values = nullptr;
   image->words = nullptr;
   image->bytes = nullptr;
   image->stride = row_stride;
   image->storage = std::move(kept);
}

}  // namespace

void ShownImage::hold(int frame_width, int frame_height, int at_left, int at_top, int part_width,
                      int part_height, const uint32_t *row_values, size_t row_stride,
                      std::shared_ptr<const void> kept)
{
   place(this, frame_width, frame_height, at_left, at_top, part_width, part_height, row_stride, std::move(kept));
   values = row_values;
}

void ShownImage::hold(int frame_width, int frame_height, int at_left, int at_top, int part_width,
                      int part_height, const uint16_t *row_values, size_t row_stride,
                      std::shared_ptr<const void> kept)
{
   place(this, frame_width, frame_height, at_left, at_top, part_width, part_height, row_stride, std::move(kept));
   words = row_values;
}

void ShownImage::hold(int frame_width, int frame_height, int at_left, int at_top, int part_width,
                      int part_height, const uint8_t *row_values, size_t row_stride,
                      std::shared_ptr<const void> kept)
{
   place(this, frame_width, frame_height, at_left, at_top, part_width, part_height, row_stride, std::move(kept));
   bytes = row_values;
}

void ShownImage::use_masks(const uint32_t (&channel_masks)[3], const int (&channel_bits)[3])
{
   true_colour = true;
   colormap.clear();
   for (int c = 0; c < 3; c++) {
      masks[c] = channel_masks[c];
      bits[c] = channel_bits[c];
   }
}

void ShownImage::use_palette(const std::array<uint16_t, 3> *colours, uint32_t count, int significant_bits)
{
   true_colour = false;
   colormap.clear();
   for (uint32_t i = 0; i < count; i++)
      colormap[i] = colours[i];
   bits[0] = bits[1] = bits[2] = significant_bits;
}

// Finds a value's colour in the colormap or by scaling its masked channels; a value the colormap
// lacks gives the zeroed array, black.
std::array<uint16_t, 3> ShownImage::colour(uint32_t value) const
{
   if (!true_colour) {
      const auto known = colormap.find(value & value_mask);
      return known == colormap.end() ? std::array<uint16_t, 3>{} : known->second;
   }
   return {channel_16(channel_field(masks[0]), value), channel_16(channel_field(masks[1]), value),
           channel_16(channel_field(masks[2]), value)};
}
