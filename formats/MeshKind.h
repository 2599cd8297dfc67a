#ifndef TORVANE_FORMATS_MESHKIND_H
#define TORVANE_FORMATS_MESHKIND_H

#include <cstddef>

// The kind of a mesh file, told from its content, its size and its name.
enum class MeshKind { Ply, Obj, Off, StlAscii, StlBinary, NotMesh };

struct MeshGuess {
    MeshKind kind;
    // For NotMesh, what the file looks like: "it is empty", "it looks like a
    // PNG image", "it looks like text", ...
    const char* looksLike;
};

// Tells the kind from the first n bytes of a file (all of it when it is
// shorter), its size in bytes (-1 when unknown: a pipe) and its name. In
// order: PLY when the first word is "ply"; not a mesh when the bytes are
// those of a PNG, JPEG or GIF image, gzip, xz or zstd data, a zip archive or
// a PDF document; binary STL when the size is 84 + 50 n for the count n at
// byte 80 (whatever the header says, "solid" included); OFF when the first
// word past comment lines ends in "OFF" (the reader refuses the forms it does
// not take); ASCII STL when the text starts with "solid" and holds "facet" or
// "endsolid" (any case); for a name ending in ".stl" (any case), ASCII STL
// for text that starts with "solid", binary STL for other bytes that are not
// text; OBJ for a name ending in ".obj" (any case), and otherwise for text
// whose first statement past comment lines is an OBJ one ("v", "f", "vt",
// "o", "g", ...) or that holds only comment lines and blank ones; anything
// else is not a mesh: empty, text or binary data. Text is bytes without a
// zero byte or a control byte other than the white space ones.
MeshGuess GuessMeshKind(const char* head, size_t n, long long size, const char* name);

#endif
