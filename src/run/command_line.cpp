// Reading the command line, and the answers to --help and --version.
#include "run/command_line.h"

#include "run/program.h"
#include "run/quoting.h"

#include <cstring>

#ifndef TEST_SKIN_VERSION
#error "TEST_SKIN_VERSION must give the program's version"
#endif

namespace {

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

Request read_command_line(int argc, char **argv, const CommandWords &words, Refusal *refusal)
{
   const char *const other_help = words.other_help;
   bool help = false, version = false, check = false;
   for (int i = 1; i < argc; i++) {
      if (is(argv[i], "--help") || is(argv[i], "-h") || (other_help && is(argv[i], other_help))) {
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

bool print_usage(FILE *out, const CommandWords &words)
{
   // Written piece by piece, with nothing allocated. The options' column:
   // at least two spaces after the widest option.
   const char *const other = words.other_help;
   const int help_width = other ? int(strlen("--help, -h, ") + strlen(other)) : int(strlen("--help, -h"));
   fprintf(out, "Usage: %s [--check | --help | -h | %s%s--version]\n\n%s\n", words.command, other ? other : "",
           other ? " | " : "", words.about);
   fprintf(out, "  --check      %s  --help, -h%s%s%*s  print this and exit\n", words.check, other ? ", " : "",
           other ? other : "", help_width < 11 ? 11 - help_width : 0, "");
   fprintf(out, "  --version    print the version and exit\n\n%s", words.statuses);
   if (words.see_also)
      fprintf(out, "\n%s\n", words.see_also);
   return fflush(out) == 0 && !ferror(out);
}

void print_refusal(FILE *out, const Refusal &refusal, const CommandWords &words)
{
   const std::string shown = shown_argument(refusal.argument);
   if (refusal.beside_check)
      fprintf(out, "%s: --check goes alone, not with '%s'\n", program_name, shown.c_str());
   else
      fprintf(out, "%s: unknown argument '%s'\n", program_name, shown.c_str());
   fprintf(out, "Try '%s --help'.\n", words.command);
}

// As the GNU tools answer: the name and version, then the copyright and
// the licence (as LICENSE states them).
bool print_version(FILE *out)
{
   return answer(out, TEST_SKIN_NAME " " TEST_SKIN_VERSION "\n"
                      "Copyright (C) 2026 The test_skin developers\n"
                      "License MIT: <https://opensource.org/licenses/MIT>.\n"
                      "This is free software: you are free to change and redistribute it.\n"
                      "There is NO WARRANTY, to the extent permitted by law.\n");
}
