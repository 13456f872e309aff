// The X driver's shared memory, kept private and freed however the run ends.
//
// On a display on the same machine the library's X driver draws through a
// System V shared-memory segment (MIT-SHM), which it makes readable and
// writable by every local user and removes only in its orderly shutdown:
// any other end (a crash, SIGKILL, a lost or frozen display) leaves it
// until the machine restarts. The library gives no way to reach the
// segment, so the program answers the library's shmget() and shmat() calls
// itself (library_screen_memory_x11.cpp). While screen memory is wanted
// (see ScreenMemoryKeptPrivate), a segment the library creates as the
// driver does (a new private key, mode 0777) is created for its owner
// alone, and marked for removal as soon as this process has attached it:
// the X server may still attach it, as Linux allows, and the kernel frees
// it when the last user lets go, however the process ends. Any other call
// goes through unchanged.
#ifndef TEST_SKIN_SCREEN_MEMORY_X11_H
#define TEST_SKIN_SCREEN_MEMORY_X11_H

// Whether segments the library creates now are the screen's, to be kept
// private.
bool screen_memory_wanted();

// The segment created for the screen, to be marked for removal once this
// process has attached it; -1 when there is none (or no longer).
void note_screen_memory(int shmid);
int screen_memory();

// Async-signal-safe, for an end of the process in the instant between the
// segment's creation and its attach: marks the segment for removal at once,
// which frees it, as nothing has attached it yet; while screen memory is
// wanted, so too any segment of this process's that nothing has attached,
// which one created before its id was noted would be.
void remove_screen_memory();

// Screen memory kept private and freed for as long as it lives: around the
// library's mode set, where the driver creates it.
class ScreenMemoryKeptPrivate {
public:
   ScreenMemoryKeptPrivate();
   ~ScreenMemoryKeptPrivate();
   ScreenMemoryKeptPrivate(const ScreenMemoryKeptPrivate &) = delete;
   ScreenMemoryKeptPrivate &operator=(const ScreenMemoryKeptPrivate &) = delete;
};

#endif
