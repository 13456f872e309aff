// DOS's extended error; see the header.
#include "dos/dos_error.h"

#include <dpmi.h>

#include <cstring>

namespace {

// INT 21h's function that tells the last call's extended error.
const int get_extended_error = 0x59;

// The reasons DOS gives for a disk or drive that refused a call (its
// "critical errors", which the C runtime fails without asking "Abort,
// Retry, Fail?"), in DOS's own words, by extended error code.
struct DiskReason {
   int code;
   const char *text;
};
const DiskReason disk_reasons[] = {
    {19, "Write-protected disk (DOS error 19)"},
    {20, "Unknown unit (DOS error 20)"},
    {21, "Drive not ready (DOS error 21)"},
    {23, "Data error (DOS error 23)"},
    {25, "Seek error (DOS error 25)"},
    {26, "Unknown media type (DOS error 26)"},
    {27, "Sector not found (DOS error 27)"},
    {29, "Write fault (DOS error 29)"},
    {30, "Read fault (DOS error 30)"},
    {31, "General failure (DOS error 31)"},
    {32, "Sharing violation (DOS error 32)"},
    {33, "Lock violation (DOS error 33)"},
    {34, "Invalid disk change (DOS error 34)"},
};

}  // namespace

int last_dos_error(int fallback)
{
   __dpmi_regs r;
   memset(&r, 0, sizeof r);
   r.h.ah = get_extended_error;
   r.x.bx = 0;
   __dpmi_int(0x21, &r);
   for (const DiskReason &reason : disk_reasons)
      if (reason.code == r.x.ax)
         return dos_error_base + reason.code;
   return fallback;
}

const char *error_text(int error)
{
   for (const DiskReason &reason : disk_reasons)
      if (dos_error_base + reason.code == error)
         return reason.text;
   return strerror(error);
}
