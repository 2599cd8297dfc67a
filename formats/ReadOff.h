#ifndef TORVANE_FORMATS_READOFF_H
#define TORVANE_FORMATS_READOFF_H

#include <cstdint>
#include <cstdio>

#include "formats/MeshStatus.h"
#include "ply/readPLY.h"

// Reads an OFF surface (Object File Format, text) from the stream's current
// position to its end; name is the file's name for the report and messages.
//
// The header word is OFF, COFF (colours after each vertex's position), NOFF
// (a normal after each position) or CNOFF (normal, then colour). The vertex,
// face and (ignored) edge counts follow on the header line or on the next;
// the edge count may be left out. Then one line per vertex, one per face:
// the corner count, that many indices from 0, and colour values that are
// read past. '#' begins a comment anywhere; blank lines are skipped. A
// colour is 3 or 4 values (alpha read past), integers 0 to 255 (kept as
// value / 255) or reals (kept as read). NOFF normals are the file's normals,
// as PLY's nx ny nz are. Faces of more than 255 corners keep none and, with
// faces of fewer than 3, are removed by the shared last stage.
//
// Prints the "ReadOFF" report on standard output and hands the arrays over as
// ReadPly does, with its mask (0x01, 0x02 normals, 0x10 colours, 0x40).
// Anything else returns false with "(ReadOFF) <name> line <n>" and what was
// expected in status, the array pointers null and nothing left allocated: a
// header word of another OFF form (binary OFF included), counts that are
// negative, above 2147483647 or more than the file's remaining bytes could
// hold (refused before anything is allocated from them), a line with too
// few or too many values, a value that is not a number (or a token of more
// than 512 bytes), a coordinate or normal that is not finite, a corner index
// not below the vertex count, a file that ends early or holds more than the
// counts say, a read error, memory that cannot be had. A stream of unknown
// size (a pipe) grows its arrays as lines arrive.
bool ReadOffStream(FILE* stream, const char* name, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces,
                   uint8_t* mask, MeshStatus* status);

#endif
