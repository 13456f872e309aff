// Bytes held for a file about to be saved, outside the process's own
// memory where the kernel can hold them: in a memory file (memfd_create),
// whose pages the kernel keeps as it keeps a file's, so that the run does
// not carry the whole encoded file in its own memory while the file goes
// to the disk. Where no memory file can be made they are held in the
// process's memory.
#ifndef TEST_SKIN_LINUX_OS_HELD_BYTES_H
#define TEST_SKIN_LINUX_OS_HELD_BYTES_H

#include "linux_os/file_replacement.h"

#include <cstddef>
#include <vector>

struct HeldBytes {
   int fd = -1;  // the memory file, once made
   size_t size = 0;
   bool in_memory = false;  // no memory file could be made
   std::vector<unsigned char> memory;
};

// Appends size bytes (a BmpSink's put, held being the HeldBytes). Returns 0
// or the errno of why they cannot be held.
int hold_bytes(const unsigned char *bytes, size_t size, void *held);

// What is held, as a replacement's content; valid until release_bytes.
Content held_content(const HeldBytes &held);

// Lets go of what is held.
void release_bytes(HeldBytes *held);

#endif
