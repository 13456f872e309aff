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
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Whether an earlier check's picture, a file, is under name.
bool picture_there(const char *name)
{
   struct stat st;
   return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

// The check itself (see check.h); compared begins the verdict's line.
int check_in_memory(const std::function<bool()> &saved_file, const char *file_name,
                    const char *picture_name, const std::string &compared, int *unwritten)
{
   // The screen as it shows the frame once the file is on the disk:
   // whatever changed it meanwhile counts.
   ShownImage shown;
   bool file_saved = false;
   const std::string unshown = read_back_screen(640, 480, saved_file, &file_saved, &shown);
   if (!file_saved) {
      *unwritten = say(stdout, "%scannot be compared: %s could not be written", compared.c_str(),
                       file_name);
      return unsaved_status;
   }
   if (!unshown.empty()) {
      *unwritten = say(stdout, "%scannot be compared: the screen cannot be read back: %s",
                       compared.c_str(), unshown.c_str());
      return unchecked_status;
   }
   // A screen still changing is no picture to hold the file against.
   if (!shown.unsettled.empty()) {
      *unwritten = say(stdout, "%scannot be compared: %s", compared.c_str(), shown.unsettled.c_str());
      return unchecked_status;
   }
   std::vector<unsigned char> bytes;
   SavedImage saved;
   const char *unread =
       read_whole_file(file_name, &bytes) ? decode_bmp(bytes, &saved) : strerror(errno);
   if (!unread && (saved.width != shown.width || saved.height != shown.height))
      unread = "not a 640x480 image";
   if (unread) {
      *unwritten = say(stdout, "%sdiffer: %s as read back from the disk is not the saved image: %s",
                       compared.c_str(), file_name, unread);
      return differs_status;
   }
   const Comparison c = compare_images(saved, shown);
   // No picture of an earlier check's differences may pass for this one's:
   // where this check makes none, one there is removed, and the line says
   // when it cannot be.
   Picture picture = Picture::as_it_should_be;
   if (c.differing == 0) {
      if (picture_there(picture_name) && remove(picture_name) != 0)
         picture = Picture::earlier_left;
   } else {
      const std::vector<unsigned char> marked = difference_picture(saved, c);
      if (const int error = replace_file(picture_name, marked.data(), marked.size(), end_posted)) {
         say(stderr, "%s: cannot write %s: %s", program_name, picture_name, strerror(error));
         if (picture_there(picture_name))
            remove(picture_name);
         picture = picture_there(picture_name) ? Picture::stale : Picture::unwritten;
      }
   }
   *unwritten = say(stdout, "%s", verdict(saved, shown, c, file_name, picture_name, picture).c_str());
   return c.differing == 0 ? done_status : differs_status;
}

}  // namespace

int check_screen(const std::function<bool()> &saved_file, const char *file_name,
                 const char *picture_name, int *unwritten)
{
   const std::string compared = std::string(file_name) + " and the screen ";
   // The screen, the file and their comparison are held in memory; a
   // machine without room for them (a small DOS one) cannot compare.
   try {
      return check_in_memory(saved_file, file_name, picture_name, compared, unwritten);
   } catch (const std::bad_alloc &) {
      *unwritten = say(stdout, "%scannot be compared: there is not enough memory to compare them",
                       compared.c_str());
      return unchecked_status;
   }
}
