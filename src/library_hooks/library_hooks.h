// Every place where the program reaches past the graphics library's public
// interface, on the Unix builds of Allegro 4.4 (Debian's 4.4.3.1, and the
// same source built for the console). Each reach is taken only where its
// guard holds, and otherwise the public path runs, so that a library that
// differs costs a shortcut, never the file or the run.
//
// | reach                      | file                      | touches                                  | guard                                           | test                          |
// |----------------------------|---------------------------|------------------------------------------|-------------------------------------------------|-------------------------------|
// | the running X driver       | x_driver.cpp              | gfx_driver ids; _xwin's display, window,  | the driver is GFX_XWINDOWS(_FULLSCREEN)         | x_driver_test                 |
// |                            |                           | visual and depth (xalleg.h)               |                                                 |                               |
// | held screen updates        | x_held_updates.cpp        | _xwin_in_gfx_call, _xwin_update_screen    | X driver, 8-bit screen, both symbols found by   | x_held_updates_test           |
// |                            |                           | (found with dlsym: not in any header)     | dlsym, drawing through the driver's routines    |                               |
// | gathered palette updates   | x_gathered_palette.cpp    | gfx_driver->set_palette, overwritten      | X driver converting an 8-bit screen to another  | x_gathered_palette_test       |
// |                            |                           | while the ramp is set                     | depth                                           |                               |
// | direct reads of the view   | x_direct_reads.cpp        | a copy of the view's GFX_VTABLE with its  | X driver, 8-bit sub-bitmap of the screen, plain | x_direct_reads_test           |
// |                            |                           | getpixel replaced                         | 8-bit getpixel, lines read as in memory         |                               |
// | the X driver's shared      | x_screen_memory.cpp,      | the library's shmget() and shmat()        | only while the mode is set, and only a call     | x_screen_memory_test          |
// | memory                     | x_screen_memory_answers   | calls, answered by the program            | made as the driver makes it                     |                               |
// | the library's signal()     | signal_answers.cpp        | its signal() calls, answered by the       | only the signals the program owns are refused   | signal_answers_test           |
// |                            |                           | program                                   |                                                 |                               |
// | the display's answers      | display_answers.cpp       | xcb's recv() and recvmsg() of its          | none needed: each call passed on as it is; only | display_answers_test          |
// |                            |                           | connection, answered by the program       | a read that brings bytes is noted               |                               |
// | the program's own name     | executable_name_answers   | the library's popen("ps -p PID") and its  | only that command, for this process, which the  | executable_name_answers_test  |
// |                            |                           | pclose(), answered by the program         | library makes where /proc cannot tell the name  |                               |
// | the console's keyboard     | console_keyboard_removal  | _unix_bg_man (aintunix.h), the Unix       | the Linux system driver, its background in a    | console_keyboard_removal_test |
// |                            |                           | background thread, held around removal    | thread of its own                               |                               |
// | the threads' stack size    | thread_stack.cpp          | the default attributes of every thread    | none needed: glibc's documented call            | thread_stack_test             |
// |                            |                           | made, the library's among them            |                                                 |                               |
//
// The shared memory, signal(), popen() and reads' answers must be linked into the
// program itself, where the dynamic linker finds them before the C
// library's (see CMakeLists.txt).
#ifndef TEST_SKIN_LIBRARY_HOOKS_LIBRARY_HOOKS_H
#define TEST_SKIN_LIBRARY_HOOKS_LIBRARY_HOOKS_H

struct BITMAP;
// Xlib's display connection, declared as Xlib declares it, so that the
// macros of its header stay out of whatever includes this one.
typedef struct _XDisplay Display;

// --- The running X driver (x_driver.cpp)

// Whether the running driver is one of the library's own X drivers,
// windowed or full screen; and showing an 8-bit screen.
bool x_driver_running();
bool x_driver_on_8_bit_screen();

// The X driver's display connection and window (an Xlib Window), null or
// 0 where no X driver runs.
Display *x_driver_display();
unsigned long x_driver_window();

// The class of the X driver's visual ("StaticGray") when it is 8 bits deep
// but not PseudoColor, so that it has no palette the program can set; else
// null.
const char *x_eight_bit_visual_without_palette();

// --- Held screen updates (x_held_updates.cpp)
//
// On the X drivers every drawing call on the screen converts the area it
// drew and sends it to the X server: for the template some 320 conversions
// and image puts that no one sees. The driver skips its update when a
// drawing call runs inside another, which its own flag tells; these raise
// that flag for the whole drawing and then send the frame once.

// From now on drawing on the screen is not sent to the display, where the
// guard allows. Returns whether it is held.
bool hold_x_screen_updates();
// Sends the whole visible frame to the display once, if updates were held,
// and lets each drawing call update it again.
void release_x_screen_updates();

// --- Gathered palette updates (x_gathered_palette.cpp)
//
// On an 8-bit screen over a visual of another depth, the X driver converts
// and sends the whole frame each time a palette entry changes: 64 frame
// conversions for the ramp, 63 never seen.

// From now on the driver's palette updates are gathered instead of applied;
// set_color still changes the library's palette at once.
void gather_x_palette_updates();
// Hands the driver all the gathered entries in one update, as the last of
// them would have left the screen, and stops gathering.
void apply_x_palette_updates();

// --- Direct reads of the view (x_direct_reads.cpp)
//
// The library's BMP writer reads the bitmap it saves one getpixel at a
// time; on the X drivers' 8-bit screen each goes through the driver's line
// hooks, which for a read do nothing but cost more than the read. The
// screen there is an 8-bit frame in memory whose lines the bitmap lists, so
// the view reads them directly, as the library's own getpixel does after
// its hooks, once the driver has been sent any line it has yet to send.

// Makes view read its pixels from its lines, where the guard allows;
// returns whether it does. view must live until read_x_view_through_driver.
bool read_x_view_directly(BITMAP *view);
// Puts back the view's own table, if read_x_view_directly changed it.
void read_x_view_through_driver();

// --- The X driver's shared memory (x_screen_memory.cpp)
//
// On a display on the same machine the X driver draws through a System V
// shared-memory segment (MIT-SHM), which it makes readable and writable by
// every local user and removes only in its orderly shutdown: any other end
// would leave it until the machine restarts. While the screen's memory is
// kept private, a segment the library creates as the driver does (a new
// private key, mode 0777) is created for its owner alone, and marked for
// removal as soon as this process has attached it: the X server may still
// attach it, as Linux allows, and the kernel frees it when the last user
// lets go, however the process ends. Any other call goes through unchanged.

// Around the library's mode set, where the driver creates the segment.
void keep_x_screen_memory_private(bool on);
bool x_screen_memory_kept_private();

// The segment created for the screen, to be marked for removal once this
// process has attached it; -1 when there is none (or no longer).
void note_x_screen_memory(int shmid);
int x_screen_memory();

// Async-signal-safe, for an end of the process in the instant between the
// segment's creation and its attach: marks the segment for removal at once,
// which frees it, as nothing has attached it yet; while the memory is kept
// private, so too any segment of this process's that nothing has attached,
// which one created before its id was noted would be.
void remove_x_screen_memory();

// --- The console's keyboard (console_keyboard_removal.cpp)

// Removes the library's keyboard. On the Linux console the library's
// background thread reads the keyboard and may still be handling the key
// that ended the wait: the library's background processing is held while
// the keyboard goes, as the library holds it around its own changes.
// Elsewhere remove_keyboard() alone.
void remove_keyboard_when_idle();

// --- The threads' stack size (thread_stack.cpp)

// Gives every thread made from now on, the library's too, a stack of a
// fixed size rather than one as small as a tight stack limit would make
// it: the limit is the main thread's, whose crash handlers have a stack of
// their own (see linux_os/signals.h), while a thread that blocks the crash
// signals, as the library's does, could not even report its overflow.
void give_threads_a_fixed_stack();

#endif
