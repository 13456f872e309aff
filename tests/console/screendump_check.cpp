// For the console test, on the host: compares the virtual machine's screen,
// as QEMU's screendump saw it (a binary PPM, 8 bits a channel), with the
// saved file at the palette's precision, by the rule --check states.
// Usage: screendump_check FILE.bmp SCREEN.ppm; exit 0 when every pixel agrees.
#include "check/bmp_read.h"
#include "check/comparison.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
   if (argc != 3) {
      fprintf(stderr, "usage: screendump_check FILE.bmp SCREEN.ppm\n");
      return 2;
   }
   std::ifstream bmp(argv[1], std::ios::binary), ppm(argv[2], std::ios::binary);
   const std::vector<unsigned char> file(std::istreambuf_iterator<char>(bmp), {});
   SavedImage saved;
   if (const char *why = decode_bmp(file, &saved)) {
      fprintf(stderr, "screendump_check: %s: %s\n", argv[1], why);
      return 2;
   }
   std::string magic;
   int w = 0, h = 0, max = 0;
   ppm >> magic >> w >> h >> max;
   ppm.get();
   if (magic != "P6" || max != 255 || w < saved.width || h < saved.height) {
      fprintf(stderr, "screendump_check: %s: not a %dx%d binary PPM of 8-bit channels\n", argv[2],
              saved.width, saved.height);
      return 2;
   }
   std::vector<unsigned char> rgb(size_t(w) * h * 3);
   if (!ppm.read(reinterpret_cast<char *>(rgb.data()), std::streamsize(rgb.size()))) {
      fprintf(stderr, "screendump_check: %s: cut short\n", argv[2]);
      return 2;
   }
   long differing = 0;
   for (int y = 0; y < saved.height; y++)
      for (int x = 0; x < saved.width; x++) {
         const unsigned char *colour = saved.palette[saved.pixels[size_t(y) * saved.width + x]];
         const unsigned char *shown = &rgb[3 * (size_t(y) * w + x)];
         for (int c = 0; c < 3; c++)
            if (!channel_agrees(uint16_t(shown[c] << 8), 8, colour[c])) {
               if (differing == 0)
                  fprintf(stderr, "screendump_check: the first difference is at (%d,%d)\n", x, y);
               differing++;
               break;
            }
      }
   printf("%ld of %ld pixels differ\n", differing, long(saved.width) * saved.height);
   return differing == 0 ? 0 : 1;
}
