#ifndef TORVANE_PLY_PLYDATA_H
#define TORVANE_PLY_PLYDATA_H

#include <cstddef>
#include <cstdio>

#include "ply/PlyLayout.h"
#include "ply/readPLY.h"

// Bytes left in the stream from its current position: for regular files and
// streams in memory; -1 when the stream cannot tell (a pipe).
long long PLY_RemainingBytes(FILE* stream);

// Refuses negative counts, and, when remaining is known, counts whose
// smallest possible rows (one digit and a separator per ASCII value, the
// declared bytes per binary row, empty lists) need more bytes than remain.
// Meant to run before anything is allocated from the counts.
bool PLY_CheckCounts(int nPoints, int nFaces, bool ascii, long long remaining, int nGroups,
                     const int* positions, const PLY_LAYOUT& layout, PLY_STATUS* status);

// Size of each fread block of the data readers (default 1 MiB; at least 16).
// Tests shrink it so that values and rows cross block boundaries.
void PLY_SetBlockSize(size_t bytes);

#endif
