// A file read whole, as the disk holds it.
#ifndef TEST_SKIN_RUN_WHOLE_FILE_H
#define TEST_SKIN_RUN_WHOLE_FILE_H

#include <vector>

// Reads all of the file at path into *bytes; false, with errno set, when
// it cannot be opened or read.
bool read_whole_file(const char *path, std::vector<unsigned char> *bytes);

#endif
