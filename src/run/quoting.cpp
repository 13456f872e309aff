// Quoting for the shell, and showing an argument; see the header.
#include "run/quoting.h"

#include <cstring>

namespace {

bool is_shell_safe(unsigned char c)
{
   // strchr also matches the terminating null, so c must not be '\0'; shell_quoted stops before
   // it.
   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          strchr("_@%+=:,./-", c) != nullptr;
}

// How one byte of an argument is shown.
std::string shown_byte(unsigned char c)
{
   const char *const named = "\a\b\t\n\v\f\r";
   const char *const names = "abtnvfr";
   if (c == '\\')
      return "\\\\";
   // The two strings run in parallel: a tab is at index 2 of named, and names[2] is 't'.
   if (c != '\0' && strchr(named, c))
      return std::string("\\") + names[strchr(named, c) - named];
   if (c >= 0x20 && c < 0x7f)
      return std::string(1, static_cast<char>(c));
   // Three digits, zeros included, so that a digit after it stays distinct: 0x1b gives \033.
   const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)),
                         static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7)),
                         '\0'};
   return octal;
}

}  // namespace

std::string shell_quoted(const char *text)
{
   // Empty text counts as unsafe, so that it becomes '' and remains a word.
   bool safe = text[0] != '\0';
   for (const char *p = text; *p; p++)
      safe = safe && is_shell_safe(static_cast<unsigned char>(*p));
   if (safe)
      return text;
   std::string quoted = "'";
   // A single quote closes the quoting, is escaped, and reopens it: it's becomes 'it'\''s'.
   for (const char *p = text; *p; p++)
      quoted += *p == '\'' ? std::string("'\\''") : std::string(1, *p);
   return quoted + "'";
}

std::string shell_command(char *const *argv)
{
   std::string command;
   for (char *const *word = argv; *word; word++)
      command += (word == argv ? "" : " ") + shell_quoted(*word);
   return command;
}

std::string shown_argument(const char *argument)
{
   std::string shown;
   for (const char *p = argument; *p; p++) {
      const std::string next = shown_byte(static_cast<unsigned char>(*p));
      // Tested before appending, so no escape is split: after 58 characters, a four-character
      // escape is dropped whole.
      if (shown.size() + next.size() > shown_argument_limit)
         return shown + "...";
      shown += next;
   }
   return shown;
}
