// Keystrokes as terminals send them. Arrow and function keys arrive as an
// escape sequence and non-ASCII characters as several UTF-8 bytes; each is
// one keystroke, read whole so that no part of it is left for the shell.
#include "linux_os/terminal_keystroke.h"

#include "linux_os/read_byte.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

const unsigned char escape = 0x1b;

// The longest sequence this waits for; anything longer ends there.
const size_t longest_keystroke = 16;

// How long a keystroke's next byte may lag behind the previous one.
const int next_byte_ms = 100;

// The number of bytes of the UTF-8 character that starts with lead.
size_t utf8_length(unsigned char lead)
{
   if (lead >= 0xc2 && lead <= 0xdf)
      return 2;
   if (lead >= 0xe0 && lead <= 0xef)
      return 3;
   if (lead >= 0xf0 && lead <= 0xf4)
      return 4;
   return 1;
}

bool escape_sequence_complete(const unsigned char *bytes, size_t n)
{
   if (n < 2)
      return false;
   if (bytes[1] == 'O')  // SS3: ESC O and one final byte (F1-F4, keypad)
      return n >= 3;
   if (bytes[1] != '[')  // Alt with a key: ESC and that key
      return true;
   if (n >= 3 && bytes[2] == '[')  // Linux console F1-F5: ESC [ [ and a letter
      return n >= 4;
   // CSI: parameter and intermediate bytes, then a final byte 0x40-0x7e.
   return n >= 3 && bytes[n - 1] >= 0x40 && bytes[n - 1] <= 0x7e;
}

}  // namespace

bool keystroke_complete(const unsigned char *bytes, size_t n)
{
   if (n == 0)
      return false;
   if (n >= longest_keystroke)
      return true;
   if (bytes[0] == escape)
      return escape_sequence_complete(bytes, n);
   return n >= utf8_length(bytes[0]);
}

int read_keystroke(int fd)
{
   unsigned char bytes[longest_keystroke];
   size_t n = 0;
   if (read_byte(fd, &bytes[n]) != 1)
      return -1;
   n++;
   while (!keystroke_complete(bytes, n)) {
      struct pollfd next = {fd, POLLIN, 0};
      if (poll(&next, 1, next_byte_ms) <= 0 || read_byte(fd, &bytes[n]) != 1)
         break;
      n++;
   }
   return bytes[0];
}
