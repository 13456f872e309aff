// Reading the command line, and the answers to --help and --version.
#include "run/command_line.h"

#include "run/program.h"
#include "run/quoting.h"

#include <cstring>

#ifndef TEST_SKIN_VERSION
#error "TEST_SKIN_VERSION must give the program's version"
#endif

namespace {

const char usage[] =
    "Usage: test_skin [--check | --help | -h | --version]\n"
    "\n"
    "Shows a fixed 640x480 256-colour test template on the display, saves it with\n"
    "its palette as test_skin.bmp in the current directory, and waits for one\n"
    "keystroke so that the image can be inspected. A key in the window or at the\n"
    "terminal ends the run, as does the end of a script's standard input; Ctrl-C\n"
    "or a termination signal ends it by that signal.\n"
    "\n"
    "  --check      before the wait, read test_skin.bmp back from the disk and the\n"
    "               screen back from the display, compare them pixel by pixel at\n"
    "               the palette's 6-bit precision and say so in one line; mark\n"
    "               any differences in test_skin-diff.bmp\n"
    "  --help, -h   print this and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Exit status: 0 done (with --check: the two agree); 1 the program or the\n"
    "graphics library cannot start; 2 no 640x480 256-colour mode, or no memory\n"
    "for a bitmap; 3 test_skin.bmp could not be written; 4 the display was lost;\n"
    "5 with --check, the screen differs from the file; 6 with --check, the screen\n"
    "cannot be read back; 64 a wrong argument; 74 this answer could not be\n"
    "written.\n"
    "\n"
    "See test_skin(1).\n";

bool is(const char *argument, const char *option)
{
   return strcmp(argument, option) == 0;
}

// Writes text and makes sure it has reached out.
bool answer(FILE *out, const char *text)
{
   return fputs(text, out) >= 0 && fflush(out) == 0 && !ferror(out);
}

}  // namespace

Request read_command_line(int argc, char **argv, Refusal *refusal)
{
   bool help = false, version = false, check = false;
   for (int i = 1; i < argc; i++) {
      if (is(argv[i], "--help") || is(argv[i], "-h")) {
         help = true;
      } else if (is(argv[i], "--version")) {
         version = true;
      } else if (is(argv[i], "--check")) {
         check = true;
      } else {
         *refusal = {argv[i], false};
         return Request::wrong;
      }
   }
   if (check && argc > 2) {
      *refusal = {is(argv[1], "--check") ? argv[2] : argv[1], true};
      return Request::wrong;
   }
   return check ? Request::check : help ? Request::help : version ? Request::version : Request::run;
}

bool print_usage(FILE *out)
{
   return answer(out, usage);
}

void print_refusal(FILE *out, const Refusal &refusal)
{
   const std::string shown = shown_argument(refusal.argument);
   if (refusal.beside_check)
      fprintf(out, "%s: --check goes alone, not with '%s'\n", program_name, shown.c_str());
   else
      fprintf(out, "%s: unknown argument '%s'\n", program_name, shown.c_str());
   fprintf(out, "Try '%s --help'.\n", program_name);
}

bool print_version(FILE *out)
{
   return answer(out, TEST_SKIN_NAME " " TEST_SKIN_VERSION "\n");
}
