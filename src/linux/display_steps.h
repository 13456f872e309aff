// The steps of the run that wait for the display (the library's start, the
// drawing, the keyboard's set-up, the screen read back, the return to text
// mode), each bounded by the display's silence: when it has not answered for
// two seconds, the run ends with status 4, the display named as lost.
#ifndef TEST_SKIN_LINUX_DISPLAY_STEPS_H
#define TEST_SKIN_LINUX_DISPLAY_STEPS_H

// How long the display may be silent in a step, as every end's bound.
const int display_silence_seconds = 2;

// Around a step that waits for the display: its line names the display the
// X driver runs on, else the one DISPLAY names.
void start_display_step();
void finish_display_step();

#endif
