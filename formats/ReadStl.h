#ifndef TORVANE_FORMATS_READSTL_H
#define TORVANE_FORMATS_READSTL_H

#include <cstdint>
#include <cstdio>

#include "formats/MeshStatus.h"
#include "ply/readPLY.h"

// Reads an STL surface from the stream's current position to its end, as
// binary (ascii false: an 80-byte header, a little-endian uint32 triangle
// count, 50 bytes per triangle) or as text ("solid" ... "facet normal" ...
// "outer loop", three "vertex" lines, "endloop", "endfacet" ... "endsolid",
// keywords in any case, several solids one after the other). name is the
// file's name for the report and the messages.
//
// STL stores every corner's position: corners at exactly the same position
// (-0 and 0 alike) are welded into one point, the points in the order of
// their first corners, and the report says how many corners became how many
// points. Facet normals and the binary attribute words are read past; so are
// bytes after the last binary triangle. Faces are the triangles in file order.
//
// Prints the "ReadSTL" report on standard output and hands the arrays over as
// ReadPly does, with its mask (0x01, 0x40 when coherent).
// Anything else returns false with "(ReadSTL) <name>" and the line (text) or
// the triangle and its byte offset (binary) in status, the array pointers
// null and nothing left allocated: a triangle count the file's size cannot
// hold (refused before anything is allocated from it) or above 715827882, a
// file that ends early, a keyword or number other than the one expected (or
// a token of more than 512 bytes), a corner that is not finite, a read error,
// memory that cannot be had. A stream of unknown size grows its arrays as
// triangles arrive.
bool ReadStlStream(FILE* stream, const char* name, bool ascii, int* nPoints, POINT_PLY** points, int* nFaces,
                   FACE_PLY** faces, uint8_t* mask, MeshStatus* status);

#endif
