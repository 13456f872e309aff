// The check of the saved file against the screen; see the header.
#include "check/check.h"

#include "check/bmp_read.h"
#include "check/comparison.h"
#include "check/difference_picture.h"
#include "check/shown_image.h"
#include "check/verdict.h"
#include "check/whole_file.h"
#include "run/platform.h"
#include "run/program.h"
#include "run/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int check_screen(const std::function<bool()> &saved_file, const char *file_name,
                 const char *picture_name)
{
   const std::string compared = std::string(file_name) + " and the screen ";
   // The screen first, while the file goes on to the disk.
   ShownImage shown;
   const std::string unshown = read_back_screen(640, 480, &shown);
   if (!saved_file()) {
      say(stdout, "%scannot be compared: %s could not be written", compared.c_str(), file_name);
      return unsaved_status;
   }
   if (!unshown.empty()) {
      say(stdout, "%scannot be compared: the screen cannot be read back: %s", compared.c_str(),
          unshown.c_str());
      return unchecked_status;
   }
   std::vector<unsigned char> bytes;
   SavedImage saved;
   const char *unread =
       read_whole_file(file_name, &bytes) ? decode_bmp(bytes, &saved) : strerror(errno);
   if (!unread && (saved.width != shown.width || saved.height != shown.height))
      unread = "not a 640x480 image";
   if (unread) {
      say(stdout, "%sdiffer: %s as read back from the disk is not the saved image: %s",
          compared.c_str(), file_name, unread);
      return differs_status;
   }
   const Comparison c = compare_images(saved, shown);
   if (c.differing == 0) {
      // No picture of an earlier check's differences may pass for this one's.
      remove(picture_name);
   } else {
      const std::vector<unsigned char> picture = difference_picture(saved, c);
      if (const int error = replace_file(picture_name, picture.data(), picture.size(), end_posted))
         say(stderr, "%s: cannot write %s: %s", program_name, picture_name, strerror(error));
   }
   say(stdout, "%s", verdict(saved, shown, c, file_name, picture_name).c_str());
   return c.differing == 0 ? done_status : differs_status;
}
