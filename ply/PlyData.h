#ifndef TORVANE_PLY_PLYDATA_H
#define TORVANE_PLY_PLYDATA_H

#include <cstddef>
#include <cstdio>

#include "ply/PlyLayout.h"
#include "ply/readPLY.h"

// The data section held in memory: the bytes of the stream from where the
// header scan left it to its end, followed by two sentinel bytes (' ', '\0')
// that let the ASCII scanner run without bound checks inside a token.
struct PLY_BUFFER {
    char* data;
    size_t size;
};

// Reads the rest of the stream into a fresh buffer. Fails (status filled) on
// a read error or when memory cannot be had.
bool PLY_LoadRest(FILE* stream, PLY_BUFFER* buffer, PLY_STATUS* status);
void PLY_FreeBuffer(PLY_BUFFER* buffer);

// How many bytes end the "end_header" line: 2 for "\r\n", else 1 (0 when the
// buffer is empty).
size_t PLY_HeaderLineEnd(const char* data, size_t size);

// Refuses, before anything is allocated from them, negative counts and counts
// whose smallest possible rows (one digit and a separator per ASCII value, the
// declared bytes per binary row, empty lists) need more bytes than size.
bool PLY_CheckCounts(int nPoints, int nFaces, bool ascii, size_t size, int nGroups,
                     const int* positions, const PLY_LAYOUT& layout, PLY_STATUS* status);

// The two readers of the Part on a buffer; data holds the bytes after the
// header's line end for binary files. Effects as PLY_ReadAsciiPlyData and
// PLY_ReadBinaryPlyData, minus the Swapbyte line.
bool PLY_ParseAscii(const char* data, size_t size, int nPoints, POINT_PLY* points, int nFaces,
                    FACE_PLY* faces, int nGroups, const int* positions, const PLY_LAYOUT& layout,
                    PLY_STATUS* status);
bool PLY_ParseBinary(const char* data, size_t size, int nPoints, POINT_PLY* points, int nFaces,
                     FACE_PLY* faces, int nGroups, const int* positions, bool swap,
                     const PLY_LAYOUT& layout, PLY_STATUS* status);

#endif
