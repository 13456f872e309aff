// The standard streams, made sure of before anything else opens a file.
#ifndef TEST_SKIN_POSIX_STANDARD_STREAMS_H
#define TEST_SKIN_POSIX_STANDARD_STREAMS_H

// Opens /dev/null on a closed standard stream, so that no file opened later
// (the display connection, say) takes its place.
void open_missing_standard_streams();

#endif
