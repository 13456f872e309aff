// The verdict's line; see the header.
#include "check/verdict.h"

#include <cstdio>

namespace {

// Builds a one-line report from a finished comparison by appending clauses in a fixed order.
// Agreement gives just the pixel count; a difference adds the first differing pixel with both
// colours, the parts concerned and what became of the marked picture. The screen's description
// follows in both cases. Nothing is compared here: the counts and flags come ready in the
// Comparison, whose part numbers index this table, so the names must stand in the order of those
// numbers.
const char *const part_names[compared_parts] = {"the striped regions", "the frame lines",
                                                "the panels", "the glyph grid", "the colour strip"};

// A colour as #rrggbb, 8 bits a channel.
std::string hex(const unsigned (&rgb)[3])
{
   // Seven characters and the terminating null fill this exactly, as the masks below hold each
   // channel to two digits.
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
      // Takes the whole run at once and then moves i to its end, so no entry is counted twice: 0,
      // 5 and 192 to 255 make 3 ranges and a count of 66.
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

}  // namespace

std::string verdict(const SavedImage &saved, const ShownImage &shown, const Comparison &c,
                    const char *file_name, const char *picture_name, Picture picture)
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
      if (shown.on_screen(c.first_x, c.first_y)) {
         const std::array<uint16_t, 3> colour = shown.colour(shown.value(c.first_x, c.first_y));
         const unsigned shown_rgb[3] = {unsigned(colour[0] >> 8), unsigned(colour[1] >> 8),
                                        unsigned(colour[2] >> 8)};
         line += "shown " + hex(shown_rgb);
      } else {
         line += "not on the screen";
      }
      line += ", saved " + hex(saved_rgb) + "; in ";
      std::string parts;
      for (int p = 0; p < compared_parts; p++)
         if (c.in_part[p])
            parts += (parts.empty() ? "" : ", ") + std::string(part_names[p]) +
                     (p == colour_strip ? " (" + entries(c.in_entry) + ")" : "");
      line += parts;
      switch (picture) {
      case Picture::unwritten:
         line += std::string("; ") + picture_name + " could not be written";
         break;
      case Picture::stale:
         line += std::string("; ") + picture_name +
                 " could not be written, and the one there is an earlier check's";
         break;
      default:
         line += std::string("; marked in ") + picture_name;
      }
   }
   // "an 8-bit", "an 18-bit", but "a 16-bit" screen.
   const std::string &kind = shown.screen;
   const bool vowel_sound = kind.rfind("8", 0) == 0 || kind.rfind("11", 0) == 0 ||
                            kind.rfind("18", 0) == 0;
   line += std::string(vowel_sound ? ", on an " : ", on a ") + kind + " screen" + shown.read_note;
   if (c.differing == 0 && picture == Picture::earlier_left)
      line += std::string("; ") + picture_name + ", an earlier check's, could not be removed";
   return line;
}

std::string uncompared(const char *file_name, const std::string &why)
{
   char line[1024];
   snprintf(line, sizeof line, uncompared_format, file_name, why.c_str());
   return line;
}

std::string unreadable(const char *file_name, const std::string &why)
{
   return std::string(file_name) + " and the screen differ: " + file_name +
          " as read back from the disk is not the saved image: " + why;
}
