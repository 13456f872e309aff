/* For the DOS tests, run in DOSBox around the program:
 *   doshelp sleep N     waits N seconds without reading the keyboard, so
 *                       that keys typed meanwhile are waiting when the
 *                       program starts;
 *   doshelp pending F   writes to F whether the console holds a byte that
 *                       nobody has read ("pending" or "none"), as the
 *                       second byte of a function key half read would be. */
#include <dpmi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

int main(int argc, char **argv)
{
   if (argc == 3 && strcmp(argv[1], "sleep") == 0) {
      clock_t end = clock() + atoi(argv[2]) * CLOCKS_PER_SEC;
      while (clock() < end)
         __dpmi_yield();
      return 0;
   }
   if (argc == 3 && strcmp(argv[1], "pending") == 0) {
      __dpmi_regs r;
      FILE *out = fopen(argv[2], "w");
      if (!out)
         return 2;
      /* DOS's own test of standard input: a byte waiting, in the BIOS's
       * buffer or held back by DOS after the first of two. */
      memset(&r, 0, sizeof r);
      r.h.ah = 0x0B;
      __dpmi_int(0x21, &r);
      fprintf(out, "%s\n", r.h.al ? "pending" : "none");
      return fclose(out) == 0 ? 0 : 2;
   }
   return 2;
}
