#ifndef TORVANE_FORMATS_READOBJ_H
#define TORVANE_FORMATS_READOBJ_H

#include <cstdint>
#include <cstdio>

#include "formats/MeshStatus.h"
#include "ply/readPLY.h"

// Reads a Wavefront OBJ surface from the stream's current position to its
// end; name is the file's name for the report and the messages.
//
// Points are the "v" statements and faces the "f" statements, in file order:
// point i and face f of the file are point i and face f of the arrays, never
// welded or reordered. A "v" takes x y z, x y z w (w read past) or
// x y z r g b; the colours are kept, and the mask's colour bit set, only when
// every "v" has them. A corner is i, i/t, i//n or i/t/n; i counts from 1, or
// backwards from the last point read when negative; t and n are read past.
// Faces of any size are read; one of more than 255 corners keeps none (the
// records cannot hold it) and, with faces of fewer than 3, is removed by the
// shared last stage with the "Removed faces" line. "vt", "vn", "vp", "o",
// "g", "s", "mg", "usemtl", "mtllib", "l", "p" and the free-form geometry and
// display statements are read past and counted. Comments, blank lines, CRLF
// line ends, a last line without its line feed and a backslash that joins a
// line to the next are all read.
//
// Prints the "ReadOBJ" report on standard output: the file, the counts, what
// was read past (nonzero counts only), then the shared coherence report.
// Hands the arrays over as ReadPly does (index lists in one block starting
// at faces[0].pVertex) and stores ReadPly's mask: 0x01, 0x10 for colours,
// 0x40 when coherent.
// Any other text returns false with "(ReadOBJ) <name> line <n>" and what was
// expected in status, the array pointers null and nothing left allocated:
// an unknown statement, a value that is not a number (or a token of more than
// 512 bytes where one is expected), fewer than 3 or an unusual number of
// values after "v", a coordinate that is not finite, an index of 0, one
// beyond the points of the file or a relative one before the first point,
// more than 2147483647 points or faces, a read error, memory that cannot be
// had. Memory follows what was read: arrays grow as statements arrive.
bool ReadObjStream(FILE* stream, const char* name, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces,
                   uint8_t* mask, MeshStatus* status);

#endif
