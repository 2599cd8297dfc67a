#ifndef TORVANE_PLY_PLYINPUT_H
#define TORVANE_PLY_PLYINPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// Size of each fread block of the data readers (default 1 MiB; at least 16).
// Tests shrink it so that values and rows cross block boundaries.
void PLY_SetBlockSize(size_t bytes);

// The data section as it streams in: fread blocks into one buffer, which
// keeps the unread tail of the last block when the next one comes. Two
// sentinel bytes follow the valid bytes: ' ' stops a token, '\0' a skip.
class PlyInput {
public:
    // remaining: bytes the stream still holds, or -1 when it cannot tell.
    PlyInput(FILE* f, long long remaining);

    // The first block; false (with why) when memory cannot be had.
    bool Start();
    // Reads the next block behind the bytes from keep on, which move to the
    // front of the buffer; p keeps pointing at the same byte. False on a read
    // error or when memory runs out.
    bool Refill(const char* keep);
    // Makes n bytes available from p on; fewer only at the end of the input.
    bool Fill(size_t n);
    // Passes over n bytes; false when fewer remain.
    bool Skip(uint64_t n);

    size_t Available() const { return static_cast<size_t>(end - p); }

    // Where a byte of the buffer lies, for a text reader's messages: from
    // here on the line feeds of the bytes that leave the buffer are counted.
    // headerBytes and headerLines are what came before the first byte read
    // (-1: unknown, and positions count from the first byte read).
    void CountLines(long long headerBytes, long long headerLines);
    // The line (from 1) and byte offset (from 0) of the byte at `at`.
    long long LineAt(const char* at) const;
    long long OffsetAt(const char* at) const;
    // Whether the positions count from the file's start.
    bool FromFileStart() const { return headerBytes_ >= 0; }
    // Bytes known to be left from p on (read or not), or -1 when unknown.
    long long Left() const;

    const char* p = nullptr;
    const char* end = nullptr;
    bool eof = false;
    bool failed = false;
    char why[96] = "";

private:
    void Seal();
    void Drop(const char* keep);
    bool Resize(size_t capacity, const char* keep);
    bool Broken(const char* reason);

    FILE* file;
    size_t cap;
    long long remaining;      // bytes the stream held when the input started
    unsigned long long taken = 0;  // bytes fread so far
    std::unique_ptr<char[]> buf;
    bool countLines_ = false;
    long long headerBytes_ = -1, headerLines_ = 0;
    long long droppedBytes_ = 0, droppedLines_ = 0;  // bytes gone from the buffer, and their line feeds
};

#endif
