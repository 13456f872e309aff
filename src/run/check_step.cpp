// The run's check; see the header.
#include "run/check_step.h"

#include "check/bmp_read.h"
#include "check/comparison.h"
#include "check/difference_picture.h"
#include "check/verdict.h"
#include "run/program.h"
#include "run/say.h"
#include "run/template.h"
#include "run/whole_file.h"

#include <cerrno>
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

// No picture of an earlier check's differences may pass for this one's:
// where this check makes none, one there is removed; where it makes one,
// it is written whole. Returns what became of it, for the verdict.
Picture keep_the_picture(const Platform &platform, const SavedImage &saved, const Comparison &c,
                         const char *picture_name)
{
   if (c.differing == 0)
      return picture_there(picture_name) && remove(picture_name) != 0 ? Picture::earlier_left
                                                                       : Picture::as_it_should_be;
   const std::vector<unsigned char> marked = difference_picture(saved, c);
   const int error = platform.replace_file(picture_name, marked.data(), marked.size(), platform.end_posted);
   if (error == 0)
      return Picture::as_it_should_be;
   say(platform.say_line, stderr, "%s: cannot write %s: %s", program_name, picture_name, strerror(error));
   if (picture_there(picture_name))
      remove(picture_name);
   return picture_there(picture_name) ? Picture::stale : Picture::unwritten;
}

// The check, with its verdict; the screen, the file and their comparison
// held in memory.
int check_in_memory(const Platform &platform, bool file_encoded, const FileNames &names, int *unwritten)
{
   // The screen as it shows the frame once the file is on the disk:
   // whatever changed it meanwhile counts.
   ShownImage shown;
   bool file_saved = false;
   const std::string unshown = platform.read_back_screen(
       640, 480, [&] { return file_encoded && platform.await_saved_file() == 0; }, &file_saved, &shown);
   std::string line;
   int status = unchecked_status;
   if (!file_saved) {
      line = uncompared(names.saved, std::string(names.saved) + " could not be written");
      status = unsaved_status;
   } else if (!unshown.empty()) {
      line = uncompared(names.saved, "the screen cannot be read back: " + unshown);
   } else if (!shown.unsettled.empty()) {
      // A screen still changing is no picture to hold the file against.
      line = uncompared(names.saved, shown.unsettled);
   } else {
      std::vector<unsigned char> bytes;
      SavedImage saved;
      const char *unread = read_whole_file(names.saved, &bytes) ? decode_bmp(bytes, &saved) : strerror(errno);
      if (!unread && (saved.width != shown.width || saved.height != shown.height))
         unread = "not a 640x480 image";
      if (unread) {
         line = unreadable(names.saved, unread);
         status = differs_status;
      } else {
         const Comparison c = compare_images(saved, shown, template_layout());
         const Picture picture = keep_the_picture(platform, saved, c, names.differences);
         line = verdict(saved, shown, c, names.saved, names.differences, picture);
         status = c.differing == 0 ? done_status : differs_status;
      }
   }
   *unwritten = platform.say_line(stdout, line.c_str());
   return status;
}

}  // namespace

int check_the_screen(const Platform &platform, bool file_encoded, const FileNames &names, int *unwritten)
{
   // A machine without room for the screen, the file and their comparison
   // (a small DOS one) cannot compare.
   try {
      return check_in_memory(platform, file_encoded, names, unwritten);
   } catch (const std::bad_alloc &) {
      *unwritten = say(platform.say_line, stdout, uncompared_format, names.saved,
                       "there is not enough memory to compare them");
      return unchecked_status;
   }
}
