// The comparison of the saved file with the screen; see the header.
#include "check.h"

#include "atomic_file_posix.h"
#include "palette.h"
#include "program.h"
#include "template.h"
#include "wakeup_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The palette's precision: 6-bit levels.
const int palette_bits = 6;

const char *const part_names[] = {"the striped regions", "the frame lines", "the panels",
                                  "the glyph grid", "the colour strip"};
const int colour_strip_part = 4;

int part_of(int x, int y)
{
   if (colour_strip_entry(x, y) >= 0)
      return colour_strip_part;
   return static_cast<int>(template_part(x, y));
}

// A colour as #rrggbb, 8 bits a channel.
std::string hex(const unsigned (&rgb)[3])
{
   char text[8];
   snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0] & 0xff, rgb[1] & 0xff, rgb[2] & 0xff);
   return text;
}

// The strip's differing entries, as up to four ranges ("entries 0, 5,
// 192-255"), or else how many.
std::string entries(const bool (&in)[256])
{
   const int most_ranges = 4;
   std::string list;
   int ranges = 0, count = 0;
   for (int i = 0; i < 256; i++) {
      if (!in[i])
         continue;
      int last = i;
      while (last + 1 < 256 && in[last + 1])
         last++;
      list += (list.empty() ? "" : ", ") + std::to_string(i);
      if (last > i)
         list += "-" + std::to_string(last);
      ranges++;
      count += last - i + 1;
      i = last;
   }
   if (ranges > most_ranges)
      return std::to_string(count) + " of its 256 entries";
   return (count == 1 ? "entry " : "entries ") + list;
}

// The whole file at path, as the disk holds it; false with errno set when
// it cannot be read.
bool read_whole(const char *path, std::vector<unsigned char> *bytes)
{
   const int fd = open(path, O_RDONLY | O_CLOEXEC);
   if (fd < 0)
      return false;
   bytes->clear();
   unsigned char buffer[65536];
   ssize_t n;
   while ((n = read(fd, buffer, sizeof buffer)) != 0) {
      if (n < 0 && errno == EINTR)
         continue;
      if (n < 0) {
         const int error = errno;
         close(fd);
         errno = error;
         return false;
      }
      bytes->insert(bytes->end(), buffer, buffer + n);
   }
   close(fd);
   return true;
}

void put_le(std::vector<unsigned char> *out, size_t at, uint32_t value, int width)
{
   for (int i = 0; i < width; i++)
      (*out)[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

bool channel_agrees(uint16_t shown, int shown_bits, unsigned char saved)
{
   const int bits = std::min(palette_bits, shown_bits);
   if (bits <= 0)
      return false;
   return (shown >> (16 - bits)) == (saved >> (8 - bits));
}

Comparison compare_images(const SavedImage &saved, const ShownImage &shown)
{
   Comparison c;
   c.pixels = long(saved.width) * saved.height;
   c.differs.assign(size_t(c.pixels), 0);
   for (int y = 0; y < saved.height; y++)
      for (int x = 0; x < saved.width; x++) {
         const size_t at = size_t(y) * saved.width + x;
         const unsigned char *colour = saved.palette[saved.pixels[at]];
         bool agrees = x < shown.width && y < shown.height;
         const size_t shown_at = size_t(y) * shown.width + x;
         agrees = agrees && shown.on_screen[shown_at];
         for (int ch = 0; agrees && ch < 3; ch++)
            agrees = channel_agrees(shown.rgb[3 * shown_at + ch], shown.bits[ch], colour[ch]);
         if (agrees)
            continue;
         c.differs[at] = 1;
         if (c.differing++ == 0) {
            c.first_x = x;
            c.first_y = y;
         }
         c.in_part[part_of(x, y)] = true;
         const int entry = colour_strip_entry(x, y);
         if (entry >= 0)
            c.in_entry[entry] = true;
      }
   return c;
}

std::string verdict(const SavedImage &saved, const ShownImage &shown, const Comparison &c,
                    const char *file_name, const char *picture_name)
{
   std::string line = std::string(file_name) + " and the screen ";
   if (c.differing == 0) {
      line += "agree: all " + std::to_string(c.pixels) + " pixels";
   } else {
      line += "differ: " + std::to_string(c.differing) + " of " + std::to_string(c.pixels) +
              " pixels, the first at (" + std::to_string(c.first_x) + "," +
              std::to_string(c.first_y) + ") ";
      const size_t at = size_t(c.first_y) * saved.width + c.first_x;
      const size_t shown_at = size_t(c.first_y) * shown.width + c.first_x;
      const unsigned char *kept = saved.palette[saved.pixels[at]];
      const unsigned saved_rgb[3] = {kept[0], kept[1], kept[2]};
      if (c.first_x < shown.width && c.first_y < shown.height && shown.on_screen[shown_at]) {
         const unsigned shown_rgb[3] = {unsigned(shown.rgb[3 * shown_at] >> 8),
                                        unsigned(shown.rgb[3 * shown_at + 1] >> 8),
                                        unsigned(shown.rgb[3 * shown_at + 2] >> 8)};
         line += "shown " + hex(shown_rgb);
      } else {
         line += "not on the screen";
      }
      line += ", saved " + hex(saved_rgb) + "; in ";
      std::string parts;
      for (int p = 0; p < 5; p++)
         if (c.in_part[p])
            parts += (parts.empty() ? "" : ", ") + std::string(part_names[p]) +
                     (p == colour_strip_part ? " (" + entries(c.in_entry) + ")" : "");
      line += parts + "; marked in " + picture_name;
   }
   line += ", on a " + shown.screen + " screen";
   if (shown.from_window)
      line += " (read from the program's window, as the X server will not read its root)";
   return line;
}

std::vector<unsigned char> difference_picture(const SavedImage &saved, const Comparison &c)
{
   const size_t header = 54;
   const size_t row = (size_t(saved.width) * 3 + 3) / 4 * 4;
   std::vector<unsigned char> out(header + row * saved.height, 0);
   out[0] = 'B';
   out[1] = 'M';
   put_le(&out, 2, uint32_t(out.size()), 4);
   put_le(&out, 10, header, 4);
   put_le(&out, 14, 40, 4);
   put_le(&out, 18, uint32_t(saved.width), 4);
   put_le(&out, 22, uint32_t(saved.height), 4);
   put_le(&out, 26, 1, 2);
   put_le(&out, 28, 24, 2);
   put_le(&out, 34, uint32_t(row * saved.height), 4);
   for (int y = 0; y < saved.height; y++) {
      unsigned char *to = out.data() + header + row * size_t(saved.height - 1 - y);
      for (int x = 0; x < saved.width; x++, to += 3) {
         const size_t at = size_t(y) * saved.width + x;
         const unsigned char *colour = saved.palette[saved.pixels[at]];
         if (c.differs[at]) {
            to[0] = 255, to[1] = 0, to[2] = 255;
         } else {
            to[0] = colour[2] / 3, to[1] = colour[1] / 3, to[2] = colour[0] / 3;
         }
      }
   }
   return out;
}

int check_screen(bool saved_file, const char *file_name, const char *picture_name, FILE *out)
{
   const std::string compared = std::string(file_name) + " and the screen ";
   if (!saved_file) {
      fprintf(out, "%scannot be compared: %s could not be written\n", compared.c_str(), file_name);
      return unsaved_status;
   }
   std::vector<unsigned char> bytes;
   SavedImage saved;
   const char *unread = read_whole(file_name, &bytes) ? decode_bmp(bytes, &saved) : strerror(errno);
   if (unread) {
      fprintf(out, "%sdiffer: %s as read back from the disk is not the saved image: %s\n",
              compared.c_str(), file_name, unread);
      return differs_status;
   }
   ShownImage shown;
   const std::string unshown = read_back_screen(saved.width, saved.height, &shown);
   if (!unshown.empty()) {
      fprintf(out, "%scannot be compared: the screen cannot be read back: %s\n", compared.c_str(),
              unshown.c_str());
      return unchecked_status;
   }
   const Comparison c = compare_images(saved, shown);
   if (c.differing == 0) {
      // No picture of an earlier check's differences may pass for this one's.
      unlink(picture_name);
   } else {
      const std::vector<unsigned char> picture = difference_picture(saved, c);
      if (const int error = replace_file(picture_name, picture.data(), picture.size(), end_posted))
         fprintf(stderr, "%s: cannot write %s: %s\n", program_name, picture_name, strerror(error));
   }
   fprintf(out, "%s\n", verdict(saved, shown, c, file_name, picture_name).c_str());
   fflush(out);
   return c.differing == 0 ? done_status : differs_status;
}
