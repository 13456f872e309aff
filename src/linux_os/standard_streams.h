// The standard streams, made sure of before anything else opens a file.
#ifndef TEST_SKIN_LINUX_OS_STANDARD_STREAMS_H
#define TEST_SKIN_LINUX_OS_STANDARD_STREAMS_H

// Opens /dev/null on a closed standard stream, so that no file opened later
// (the display connection, say) takes its place; notes which were closed.
void open_missing_standard_streams();

// Whether standard stream fd (0 to 2) was closed when
// open_missing_standard_streams looked, so that what is written there is
// lost.
bool standard_stream_was_closed(int fd);

#endif
