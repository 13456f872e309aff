// The picture of the differences; see the header.
#include "check/difference_picture.h"

#include "check/bmp_layout.h"

// Builds the whole file in memory, headers first, then a colour for each pixel. c.differs is
// indexed throughout, and compare_images leaves it empty when nothing differs, so call this only
// when c.differing is above 0.
std::vector<unsigned char> difference_picture(const SavedImage &saved, const Comparison &c)
{
   const size_t header = bmp::palette_start;
   const size_t row = bmp::row_size(size_t(saved.width), 24);
   // Zero-filled, so the header fields not written below, compression among them, and the padding
   // at row ends stay 0.
   std::vector<unsigned char> out(header + row * saved.height, 0);
   unsigned char *file = out.data();
   file[0] = 'B';
   file[1] = 'M';
   bmp::write_le(file, bmp::file_size_field, uint32_t(out.size()), 4);
   bmp::write_le(file, bmp::pixels_offset_field, uint32_t(header), 4);
   bmp::write_le(file, bmp::info_size_field, uint32_t(bmp::info_header_size), 4);
   bmp::write_le(file, bmp::width_field, uint32_t(saved.width), 4);
   bmp::write_le(file, bmp::height_field, uint32_t(saved.height), 4);
   bmp::write_le(file, bmp::planes_field, 1, 2);
   bmp::write_le(file, bmp::bits_field, 24, 2);
   bmp::write_le(file, bmp::image_size_field, uint32_t(row * saved.height), 4);
   for (int y = 0; y < saved.height; y++) {
      // The positive height written above means bottom-up rows, so y = 0 goes last.
      unsigned char *to = file + header + row * size_t(saved.height - 1 - y);
      for (int x = 0; x < saved.width; x++, to += 3) {
         const size_t at = size_t(y) * saved.width + x;
         const unsigned char *colour = saved.palette[saved.pixels[at]];
         if (c.differs[at]) {
            to[0] = 255, to[1] = 0, to[2] = 255;
         } else {
            // Blue comes first; 255 / 3 keeps every channel at 85 or less.
            to[0] = colour[2] / 3, to[1] = colour[1] / 3, to[2] = colour[0] / 3;
         }
      }
   }
   return out;
}
