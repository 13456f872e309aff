// A shown value's colour; see the header.
#include "check/shown_image.h"

#include "check/channel_mask.h"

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
