/* A helper inside the console test's virtual machine, built static:
 *   console_helper state TTY         prints the virtual terminal's display
 *                                    mode (text or graphics) and keyboard mode
 *   console_helper press TTY KEYCODE puts a key's press and release in the
 *                                    terminal's input, as the keyboard would in
 *                                    the medium-raw mode the library reads
 */
#include <fcntl.h>
#include <linux/kd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
   if (argc < 3)
      return 2;
   const int fd = open(argv[2], O_RDWR);
   if (fd < 0) {
      perror(argv[2]);
      return 1;
   }
   if (strcmp(argv[1], "state") == 0) {
      int mode = -1, keyboard = -1;
      ioctl(fd, KDGETMODE, &mode);
      ioctl(fd, KDGKBMODE, &keyboard);
      printf("%s kbmode=%d\n", mode == KD_TEXT ? "text" : "graphics", keyboard);
      return 0;
   }
   if (strcmp(argv[1], "press") == 0 && argc == 4) {
      const char press = (char)atoi(argv[3]), release = (char)(atoi(argv[3]) | 0x80);
      return ioctl(fd, TIOCSTI, &press) == 0 && ioctl(fd, TIOCSTI, &release) == 0 ? 0 : 1;
   }
   return 2;
}
