// Reading the command line, and the answers to --help and --version.
#include "command_line.h"

#include "program.h"
#include "quoting.h"

#include <cstring>

#ifndef TEST_SKIN_VERSION
#error "TEST_SKIN_VERSION must give the program's version"
#endif

namespace {

// Turns the arguments into one Request, and writes the texts that answer or refuse them. The
// parser itself prints nothing: it hands back the request and, for a refusal, the offending
// argument, which the caller passes on to print_refusal. The usage and the version go through one
// helper that reports whether the text was really written.
const char usage[] =
    "Usage: test_skin [--help | -h | --version]\n"
    "\n"
    "Shows a fixed 640x480 256-colour test template on the display, saves it with\n"
    "its palette as test_skin.bmp in the current directory, and waits for one\n"
    "keystroke so that the image can be inspected. A key in the window or at the\n"
    "terminal ends the run, as does the end of a script's standard input; Ctrl-C\n"
    "or a termination signal ends it by that signal.\n"
    "\n"
    "Exit status: 0 done; 1 the program or the graphics library cannot start;\n"
    "2 no 640x480 256-colour mode, or no memory for a bitmap; 3 test_skin.bmp\n"
    "could not be written; 4 the display was lost; 64 a wrong argument; 74 this\n"
    "answer could not be written.\n"
    "\n"
    "See test_skin(1).\n";

bool is(const char *argument, const char *option)
{
   return strcmp(argument, option) == 0;
}

// Writes text and makes sure it has reached out.
bool answer(FILE *out, const char *text)
{
   // fputs may only fill the stream's buffer, so a full disk can first show at the flush; ferror
   // also catches an earlier failure on the same stream.
   return fputs(text, out) >= 0 && fflush(out) == 0 && !ferror(out);
}

}  // namespace

Request read_command_line(int argc, char **argv, const char **wrong)
{
   bool help = false, version = false;
   // The scan goes on after an option is recognised, so "--help --foo" is refused, while
   // "--version --help" gives help. *wrong is left untouched unless the result is Request::wrong.
   for (int i = 1; i < argc; i++) {
      if (is(argv[i], "--help") || is(argv[i], "-h")) {
         help = true;
      } else if (is(argv[i], "--version")) {
         version = true;
      } else {
         *wrong = argv[i];
         return Request::wrong;
      }
   }
   return help ? Request::help : version ? Request::version : Request::run;
}

bool print_usage(FILE *out)
{
   return answer(out, usage);
}

void print_refusal(FILE *out, const char *wrong)
{
   fprintf(out, "%s: unknown argument '%s'\nTry '%s --help'.\n", program_name,
           shown_argument(wrong).c_str(), program_name);
}

bool print_version(FILE *out)
{
   return answer(out, TEST_SKIN_NAME " " TEST_SKIN_VERSION "\n");
}
