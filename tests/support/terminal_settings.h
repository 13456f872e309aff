// Comparing terminal settings in tests.
#ifndef TEST_SKIN_TERMINAL_SETTINGS_H
#define TEST_SKIN_TERMINAL_SETTINGS_H

#include <cstring>
#include <termios.h>

inline bool same_settings(const termios &a, const termios &b)
{
   return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
          a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The program's key mode: no echo, non-canonical, reading one byte at a
// time. While it discards what was typed ahead it reads without waiting
// (VMIN 0), so this is the sign that it waits for a new key.
inline bool in_key_mode(const termios &t)
{
   return !(t.c_lflag & (ECHO | ICANON)) && t.c_cc[VMIN] == 1;
}

#endif
