// The program's name, as every message of its own begins, and its exit
// statuses. A signal that ends the run ends the process by that signal
// instead, where the platform has signals that end processes.
#ifndef TEST_SKIN_RUN_PROGRAM_H
#define TEST_SKIN_RUN_PROGRAM_H

#define TEST_SKIN_NAME "test_skin"
const char *const program_name = TEST_SKIN_NAME;
const char *const file_name = TEST_SKIN_NAME ".bmp";
// Where --check marks the pixels that differ.
const char *const difference_file_name = TEST_SKIN_NAME "-diff.bmp";

const int done_status = 0;
// The program or the graphics library cannot start.
const int cannot_start_status = 1;
// No 640x480 256-colour graphics mode, or no memory for a bitmap.
const int no_mode_status = 2;
// The file could not be written.
const int unsaved_status = 3;
// The display was lost: its connection closed, or a protocol error.
const int lost_display_status = 4;
// With --check: the screen does not show what the file holds.
const int differs_status = 5;
// With --check: the screen cannot be read back.
const int unchecked_status = 6;
// A wrong argument (sysexits' EX_USAGE).
const int usage_status = 64;
// The answer to --help or --version could not be written (EX_IOERR).
const int answer_unwritten_status = 74;
// On DOS: an interrupt key (Ctrl-C or Ctrl-Break) ended the run; 128 plus
// the interrupt signal's number elsewhere, as a shell reports a run that
// Ctrl-C ended there.
const int interrupted_status = 130;

// The character Ctrl-C types, which ends the run as an interrupt wherever
// the platform hands it on as a key.
const int ctrl_c_character = 3;

#endif
