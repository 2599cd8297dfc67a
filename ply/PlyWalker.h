#ifndef TORVANE_PLY_PLYWALKER_H
#define TORVANE_PLY_PLYWALKER_H

#include <cstdio>

#include "ply/PlyArrays.h"
#include "ply/PlyInput.h"
#include "ply/PlyLayout.h"

// What the walker reads: the form, and the counts of the two elements it
// keeps (the caller's, which may differ from what the header declared).
struct PLY_WALK {
    bool ascii = false;
    bool swap = false;
    int nPoints = 0;
    int nFaces = 0;
    int nGroups = 0;
    const int* positions = nullptr;
    bool growable = false;  // the arrays grow as rows arrive (a stream of unknown size)
};

// Reads every element of the data section in header order, driven by the
// declared layout: the vertex element into out's points, the face element
// into out's faces and pool, every other element read past by its declared
// properties. An empty layout.elements stands for the traditional section:
// points by the group positions, then faces. Values are read as declared and
// converted to the records' floats (integer colour channels as their low 8
// bits / 255); coordinates and normals must be finite once converted; ASCII
// integers must fit their declared type; list counts must fit what the file
// can still hold. A corner list of more than 255 or of no entries is read
// and dropped (nVertex 0). On failure returns false with the element, index
// and property named in status; the pool is then freed and every face's
// index list cleared.
bool PLY_WalkElements(PlyInput& in, const PLY_WALK& walk, const PLY_LAYOUT& layout, PLY_ARRAYS* out,
                      PLY_STATUS* status);

// The data section of a stream the header scan has left after "end_header":
// prints the "Swapbyte" line for a binary section, passes over the line end
// ("\r\n" or one byte) and walks the elements, as PLY_WalkElements.
bool PLY_ReadDataSection(FILE* stream, const PLY_WALK& walk, const PLY_LAYOUT& layout, PLY_ARRAYS* out,
                         PLY_STATUS* status);

#endif
