#ifndef TORVANE_FORMATS_REPLAYSTREAM_H
#define TORVANE_FORMATS_REPLAYSTREAM_H

#include <cstddef>
#include <cstdio>

// A read-only stream that gives the bytes already taken from a stream that
// cannot go back (a pipe, a FIFO), then the rest of that stream, so that a
// reader sees the input whole after a look at its start. It cannot seek or
// tell its position: readers take it for a stream of unknown size.
// The head is copied; rest stays open and is never closed by the stream.
// Null when the stream cannot be made. Close it with fclose.
FILE* OpenReplayStream(const char* head, size_t n, FILE* rest);

#endif
