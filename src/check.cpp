// The comparison of the saved file with the screen; see the header.
#include "check.h"

#include "atomic_file_posix.h"
#include "console_linux.h"
#include "palette.h"
#include "program.h"
#include "template.h"
#include "wakeup_posix.h"
#include "x_driver.h"

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <unistd.h>

namespace {

// The palette's precision: 6-bit levels.
const int palette_bits = 6;

// Indexed by part_of's result, so the first four must stay in the order of template_part's values,
// with the strip last.
const char *const part_names[] = {"the striped regions", "the frame lines", "the panels",
                                  "the glyph grid", "the colour strip"};
const int colour_strip_part = 4;

// The strip is asked about first, so its pixels are never credited to whatever template_part says
// of the same place.
int part_of(int x, int y)
{
   if (colour_strip_entry(x, y) >= 0)
      return colour_strip_part;
   return static_cast<int>(template_part(x, y));
}

// A colour as #rrggbb, 8 bits a channel.
std::string hex(const unsigned (&rgb)[3])
{
   // Exactly "#", six digits and the terminator; the masks keep each channel to two digits.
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
      // Extends the range as far as set entries follow one another. With 0, 5 and 192 to 255 set,
      // the loop makes three ranges and a count of 66.
      int last = i;
      while (last + 1 < 256 && in[last + 1])
         last++;
      list += (list.empty() ? "" : ", ") + std::to_string(i);
      if (last > i)
         list += "-" + std::to_string(last);
      ranges++;
      count += last - i + 1;
      // The loop's own step then skips last + 1, already known to be clear or past the end.
      i = last;
   }
   // The list is built in full before this is known, and dropped when it has more than four
   // ranges.
   if (ranges > most_ranges)
      return std::to_string(count) + " of its 256 entries";
   return (count == 1 ? "entry " : "entries ") + list;
}

// The whole file at path, as the disk holds it; false with errno set when
// it cannot be read.
bool read_whole(const char *path, std::vector<unsigned char> *bytes)
{
   const int fd = open(path, O_RDONLY | O_CLOEXEC);
   struct stat st;
   if (fd < 0 || fstat(fd, &st) != 0) {
      // Kept aside because close may change errno, which the caller turns into its message.
      const int error = errno;
      if (fd >= 0)
         close(fd);
      errno = error;
      return false;
   }
   // Its size as it stands, and then whatever more it turns out to hold.
   bytes->resize(size_t(st.st_size) + 1);
   size_t got = 0;
   for (;;) {
      // The extra byte in the first size lets the read that finds the end of an unchanged file
      // happen without growing the buffer. It also keeps the size above zero, so doubling always
      // makes room.
      if (got == bytes->size())
         bytes->resize(2 * got);
      const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
      if (n < 0 && errno == EINTR)
         continue;
      // Zero is the end of the file and a success; a negative count is an error. Either way the
      // buffer is cut to what was read.
      if (n <= 0) {
         const int error = errno;
         close(fd);
         bytes->resize(got);
         errno = error;
         return n == 0;
      }
      got += size_t(n);
   }
}

void put_le(std::vector<unsigned char> *out, size_t at, uint32_t value, int width)
{
   for (int i = 0; i < width; i++)
      (*out)[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

namespace {

// The bits of a channel that both sides hold.
int shared_bits(int shown_bits)
{
   // A 5-6-5 screen shares 5, 6 and 5 bits with the palette; one with 8 bits a channel shares only
   // 6.
   return std::min(palette_bits, shown_bits);
}

// A channel of value_bits bits, reduced to its top bits.
unsigned reduce(unsigned value, int value_bits, int bits)
{
   // Drops the low bits without rounding. A level k is saved as k * 255 / 63, which equals 4k + k
   // / 21 in whole numbers, so the top six bits of the byte are k again: level 16 is saved as 64,
   // and 64 >> 2 is 16.
   return value >> (value_bits - bits);
}

}  // namespace

bool channel_agrees(uint16_t shown, int shown_bits, unsigned char saved)
{
   // On a 5-bit channel, shown 0x4210 and saved 64 both reduce to 8 and agree. A channel with no
   // bits on the screen never agrees.
   const int bits = shared_bits(shown_bits);
   return bits > 0 && reduce(shown, 16, bits) == reduce(saved, 8, bits);
}

// Walks the saved picture and marks each pixel that is off the screen or shows another colour. The
// shown part must lie within the saved width, since the run loop below is bounded by x1 alone.
Comparison compare_images(const SavedImage &saved, const ShownImage &shown)
{
   Comparison c;
   c.pixels = long(saved.width) * saved.height;
   c.differs.assign(size_t(c.pixels), 0);

   // The rule of channel_agrees, worked out once for each palette entry and
   // each colour shown rather than for every pixel: both sides' channels
   // reduced to the bits they share, packed 8 bits a channel.
   int bits[3];
   for (int ch = 0; ch < 3; ch++)
      bits[ch] = shared_bits(shown.bits[ch]);
   // True only when all three channels have bits to compare. Otherwise no row counts as shown and
   // every pixel is marked as differing, in keeping with channel_agrees.
   const bool any_bits = bits[0] > 0 && bits[1] > 0 && bits[2] > 0;
   // A reduced channel has at most 6 bits, so the 8-bit slots cannot run into each other, and
   // colours that came from 8 and from 16 bits compare directly.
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
      // The zeros below the mask give the shift and the run of ones above them the width: 0xf800
      // gives 11 and 5. A zero mask leaves both at 0.
      for (uint32_t m = shown.masks[ch]; m && !(m & 1); m >>= 1)
         shift[ch]++;
      for (uint32_t m = shown.masks[ch] >> shift[ch]; m & 1; m >>= 1)
         field_bits[ch]++;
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

   // On TrueColor the same, as bits of the value itself: a value agrees
   // with an entry when its channels' shared bits are the entry's.
   uint32_t shared_mask = 0, in_value[256] = {};
   for (int ch = 0; shown.true_colour && any_bits && ch < 3; ch++) {
      // The shared bits are the top ones of the field. Red at 0xff0000 has shift 16, 8 bits and 6
      // shared, so low is 18 and its part of the mask is 0xfc0000; a saved red of 64 becomes 16 <<
      // 18, or 0x400000.
      const int low = shift[ch] + field_bits[ch] - bits[ch];
      shared_mask |= ((1u << bits[ch]) - 1) << low;
      for (int i = 0; i < 256; i++)
         in_value[i] |= reduce(saved.palette[i][ch], 8, bits[ch]) << low;
   }

   // Primed with the value 0, so that a first pixel showing 0 finds a valid result without a
   // change of value.
   uint32_t last_value = 0, last_reduced = any_bits ? reduced_shown(0) : 0;
   for (int y = 0; y < saved.height; y++) {
      const size_t row = size_t(y) * saved.width;
      const unsigned char *entries = saved.pixels.data() + row;
      // The part of the row on the screen, from x0 to x1 (exclusive).
      const bool row_shown = any_bits && y >= shown.top && y < shown.top + shown.shown_height;
      // For a row not on the screen both bounds are the width, so no x falls between them, values
      // is never read and the whole row is marked.
      const int x0 = row_shown ? shown.left : saved.width;
      const int x1 = row_shown ? shown.left + shown.shown_width : saved.width;
      // Moved back by x0 so that values[x] takes the picture's x: with left at 10, values[10] is
      // the first value of the screen's row.
      const uint32_t *values = row_shown ? &shown.values[size_t(y - shown.top) * shown.stride] - x0 : nullptr;
      for (int x = 0; x < saved.width; x++) {
         if (x >= x0 && x < x1) {
            if (shown.true_colour) {
               // The common case, in a loop of its own: a run of agreeing pixels.
               while (x < x1 && (values[x] & shared_mask) == in_value[entries[x]])
                  x++;
               // The run ended in one of three ways: at the picture's edge, where the row is done;
               // at the end of the shown part; or at a pixel that differs, which falls through to
               // be marked.
               if (x == saved.width)
                  break;
               if (x == x1) {
                  // Undoes the loop's coming step, so that x1 itself is looked at next and marked
                  // as off the screen.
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
         const size_t at = row + x;
         c.differs[at] = 1;
         // Rows go from the top and pixels from the left, so the first difference is the leftmost
         // one in the topmost row that has any.
         if (c.differing++ == 0) {
            c.first_x = x;
            c.first_y = y;
         }
         c.in_part[part_of(x, y)] = true;
         const int entry = colour_strip_entry(x, y);
         if (entry >= 0)
            c.in_entry[entry] = true;
      }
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
      const unsigned char *kept = saved.palette[saved.pixels[at]];
      const unsigned saved_rgb[3] = {kept[0], kept[1], kept[2]};
      // Asked before the value is fetched, as a pixel outside the shown part has none to report.
      if (shown.on_screen(c.first_x, c.first_y)) {
         const std::array<uint16_t, 3> colour = shown.colour(shown.value(c.first_x, c.first_y));
         // The top byte of 16 bits, so 0x4210 prints as 42. Both colours are printed with 8 bits a
         // channel though fewer were compared, so on a 16-bit screen they can also differ in low
         // bits that did not count.
         const unsigned shown_rgb[3] = {unsigned(colour[0] >> 8), unsigned(colour[1] >> 8),
                                        unsigned(colour[2] >> 8)};
         line += "shown " + hex(shown_rgb);
      } else {
         line += "not on the screen";
      }
      line += ", saved " + hex(saved_rgb) + "; in ";
      std::string parts;
      // The bound is the length of part_names and has to change with it.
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
   // Rows are padded to four bytes: 5 pixels take 15 bytes and are stored in 16, while 640 take
   // 1920 and need no padding.
   const size_t row = (size_t(saved.width) * 3 + 3) / 4 * 4;
   // Filled with zeros, so header fields not set below, compression among them, and the row
   // padding stay 0.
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
      // The height is stored as positive, which means bottom-up, so the picture's top row goes
      // last.
      unsigned char *to = out.data() + header + row * size_t(saved.height - 1 - y);
      for (int x = 0; x < saved.width; x++, to += 3) {
         const size_t at = size_t(y) * saved.width + x;
         const unsigned char *colour = saved.palette[saved.pixels[at]];
         // Bytes go blue, green, red, so a differing pixel is magenta. The others are dimmed to a
         // third, at most 85 a channel, and cannot be taken for a mark.
         if (c.differs[at]) {
            to[0] = 255, to[1] = 0, to[2] = 255;
         } else {
            to[0] = colour[2] / 3, to[1] = colour[1] / 3, to[2] = colour[0] / 3;
         }
      }
   }
   return out;
}

int check_screen(const std::function<bool()> &saved_file, const char *file_name,
                 const char *picture_name, FILE *out)
{
   const std::string compared = std::string(file_name) + " and the screen ";
   // The screen first, while the file goes on to the disk.
   ShownImage shown;
   // Empty when the screen was read back, else the reason it was not. It is reported only after
   // the save has been waited for, so a failed save takes precedence.
   const std::string unshown = x_driver_running() ? read_back_screen(640, 480, &shown)
                               : gfx_driver && gfx_driver->id == GFX_FBCON
                                   ? read_back_framebuffer(640, 480, &shown)
                                   : "the graphics driver is not one whose screen the program "
                                     "can read back (the X drivers, or fbcon on the console)";
   if (!saved_file()) {
      fprintf(out, "%scannot be compared: %s could not be written\n", compared.c_str(), file_name);
      return unsaved_status;
   }
   if (!unshown.empty()) {
      fprintf(out, "%scannot be compared: the screen cannot be read back: %s\n", compared.c_str(),
              unshown.c_str());
      return unchecked_status;
   }
   std::vector<unsigned char> bytes;
   SavedImage saved;
   // Null when the file was read and decoded; read_whole leaves errno as the failed step set it.
   const char *unread = read_whole(file_name, &bytes) ? decode_bmp(bytes, &saved) : strerror(errno);
   if (!unread && (saved.width != shown.width || saved.height != shown.height))
      unread = "not a 640x480 image";
   if (unread) {
      fprintf(out, "%sdiffer: %s as read back from the disk is not the saved image: %s\n",
              compared.c_str(), file_name, unread);
      // A file that cannot be read back or decoded counts as a difference, not as a check that
      // could not be made.
      return differs_status;
   }
   const Comparison c = compare_images(saved, shown);
   if (c.differing == 0) {
      // No picture of an earlier check's differences may pass for this one's.
      unlink(picture_name);
   } else {
      const std::vector<unsigned char> picture = difference_picture(saved, c);
      // An end of the program cancels this write through end_posted. A failure is only reported on
      // stderr; the status still comes from the comparison.
      if (const int error = replace_file(picture_name, picture.data(), picture.size(), end_posted))
         fprintf(stderr, "%s: cannot write %s: %s\n", program_name, picture_name, strerror(error));
   }
   fprintf(out, "%s\n", verdict(saved, shown, c, file_name, picture_name).c_str());
   fflush(out);
   return c.differing == 0 ? done_status : differs_status;
}
