/* For the DOS tests, run in DOSBox after the program: writes what the
 * 80x25 text screen shows (the colour text mode's memory at B800:0000),
 * line by line without trailing blanks, to the file named, so that a test
 * can read what a program printed on standard error, which the DOS shell
 * cannot redirect. Usage: textscrn FILE */
#include <go32.h>
#include <stdio.h>
#include <sys/farptr.h>

int main(int argc, char **argv)
{
   FILE *out;
   int row, column, end;
   char line[81];

   if (argc != 2 || !(out = fopen(argv[1], "w")))
      return 2;
   for (row = 0; row < 25; row++) {
      end = 0;
      for (column = 0; column < 80; column++) {
         line[column] = (char)_farpeekb(_dos_ds, 0xB8000 + 2 * (80 * row + column));
         if (line[column] != ' ' && line[column] != 0)
            end = column + 1;
      }
      line[end] = '\0';
      fprintf(out, "%s\n", line);
   }
   return fclose(out) == 0 ? 0 : 2;
}
