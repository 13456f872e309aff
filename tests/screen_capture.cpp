// Screen captures compared with the saved file.
#include "screen_capture.h"

#include "expected_template.h"
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// An RGB image read from a binary PPM with 8-bit samples.
struct Image {
   int w = 0, h = 0;
   std::string rgb;
   const unsigned char *at(int x, int y) const
   {
      return reinterpret_cast<const unsigned char *>(rgb.data()) + 3 * (y * w + x);
   }
};

Image parse_ppm(const std::string &ppm)
{
   Image image;
   int maxval = 0, consumed = 0;
   if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &image.w, &image.h, &maxval, &consumed) != 3 ||
       maxval != 255)
      return {};
   image.rgb = ppm.substr(consumed + 1);
   if (image.rgb.size() != size_t(3 * image.w * image.h))
      return {};
   return image;
}

// The top-left corner of the 640x480 frame: the first white pixel with white
// at the far ends of its top row and left column.
bool find_frame(const Image &screen, int *left, int *top)
{
   auto white = [&](int x, int y) {
      const unsigned char *p = screen.at(x, y);
      return p[0] == 255 && p[1] == 255 && p[2] == 255;
   };
   for (int y = 0; y + height <= screen.h; y++)
      for (int x = 0; x + width <= screen.w; x++)
         if (white(x, y) && white(x + width - 1, y) && white(x, y + height - 1) &&
             white(x + width - 1, y + height - 1)) {
            *left = x;
            *top = y;
            return true;
         }
   return false;
}

// How many frame pixels differ by more than one step per channel from the
// colour the file's palette gives their index; the first one is described.
int screen_mismatches(const Image &screen, const std::string &file, std::string *first)
{
   int left, top;
   if (!find_frame(screen, &left, &top)) {
      *first = "no 640x480 frame on the screen";
      return width * height;
   }
   int wrong = 0;
   for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
         const unsigned char index = file[1078 + (height - 1 - y) * width + x];
         const unsigned char *entry = reinterpret_cast<const unsigned char *>(file.data()) + 54 + 4 * index;
         const unsigned char *shown = screen.at(left + x, top + y);
         for (int c = 0; c < 3; c++)
            if (std::abs(int(shown[c]) - int(entry[2 - c])) > 1) {
               if (wrong++ == 0)
                  *first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
               break;
            }
      }
   return wrong;
}


}  // namespace

int shown_mismatches(const std::string &display, const std::string &window,
                     const std::string &file, std::string *first)
{
   int wrong = width * height;
   for (int attempt = 0; attempt < 100 && wrong != 0; attempt++) {
      if (attempt > 0)
         usleep(100000);
      const Image screen =
          parse_ppm(command_output({"import", "-window", window, "-depth", "8", "ppm:-"}, display));
      if (screen.w == 0) {
         *first = "no screen capture";
         continue;
      }
      wrong = screen_mismatches(screen, file, first);
   }
   return wrong;
}
