// Why a DOS call failed, told truly. The C runtime turns DOS's error codes
// into errno, and its errno for a disk that refused (write-protected, not
// ready, ...) is "No such file or directory". DOS itself tells the reason
// in its extended error, which the program reads right after the call.
#ifndef TEST_SKIN_DOS_DOS_ERROR_H
#define TEST_SKIN_DOS_DOS_ERROR_H

// Errors are errno values, or this base plus DOS's extended error code for
// the refusals of a disk or a drive, which errno has no words for.
const int dos_error_base = 1000;

// The error of the DOS call that has just failed: DOS's reason where it is
// one of the disk's own, else fallback (the errno the C runtime set).
int last_dos_error(int fallback);

// Words for an error: DOS's for its own reasons, else strerror's.
const char *error_text(int error);

#endif
