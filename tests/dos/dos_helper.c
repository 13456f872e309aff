/* For the DOS tests, run around the program in DOSBox or on FreeDOS:
 *   doshelp sleep N     waits N seconds without reading the keyboard, so
 *                       that keys typed meanwhile are waiting when the
 *                       program starts;
 *   doshelp pending F   writes to F whether the console holds a byte that
 *                       nobody has read ("pending" or "none"), as the
 *                       second byte of a function key half read would be;
 *   doshelp readonly F  makes the file F read-only, as ATTRIB +R does;
 *   doshelp fill F K    writes the file F so large that only K KB of its
 *                       disk are left free. */
#include <dos.h>
#include <dpmi.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int sleep_seconds(int seconds)
{
   clock_t end = clock() + seconds * CLOCKS_PER_SEC;
   while (clock() < end)
      __dpmi_yield();
   return 0;
}

static int note_pending(const char *name)
{
   __dpmi_regs r;
   FILE *out = fopen(name, "w");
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

static int make_read_only(const char *name)
{
   int attributes = _chmod(name, 0);
   return attributes != -1 && _chmod(name, 1, attributes | _A_RDONLY) != -1 ? 0 : 2;
}

static int fill_disk(const char *name, long left_kb)
{
   static char block[16384];
   struct diskfree_t disk;
   unsigned long free_bytes, written = 0;
   FILE *out;
   if (_dos_getdiskfree(0, &disk) != 0)
      return 2;
   free_bytes = (unsigned long)disk.avail_clusters * disk.sectors_per_cluster * disk.bytes_per_sector;
   if (free_bytes < (unsigned long)left_kb * 1024)
      return 2;
   if (!(out = fopen(name, "wb")))
      return 2;
   while (written < free_bytes - left_kb * 1024) {
      unsigned long n = free_bytes - left_kb * 1024 - written;
      if (n > sizeof block)
         n = sizeof block;
      if (fwrite(block, 1, n, out) != n)
         break;
      written += n;
   }
   return fclose(out) == 0 ? 0 : 2;
}

int main(int argc, char **argv)
{
   if (argc == 3 && strcmp(argv[1], "sleep") == 0)
      return sleep_seconds(atoi(argv[2]));
   if (argc == 3 && strcmp(argv[1], "pending") == 0)
      return note_pending(argv[2]);
   if (argc == 3 && strcmp(argv[1], "readonly") == 0)
      return make_read_only(argv[2]);
   if (argc == 4 && strcmp(argv[1], "fill") == 0)
      return fill_disk(argv[2], atol(argv[3]));
   return 2;
}
