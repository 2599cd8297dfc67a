#ifndef TORVANE_PLY_READPLY_H
#define TORVANE_PLY_READPLY_H

#include <cstdint>
#include <cstdio>

// One vertex: twelve floats in this order. Fields of property groups that the
// file does not declare hold no defined value; the normal is always filled.
struct POINT_PLY {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    float confidence;
    float red, green, blue;
};

// One polygon. pVertex is its own malloc'd block of nVertex indices.
// Once ReadPly has returned: nVertex >= 3, every index < the point count, and
// the normal follows the right-hand rule of the stored winding.
struct FACE_PLY {
    uint8_t nVertex;
    uint32_t* pVertex;
    float nx, ny, nz;
};

// Writes "Error: <context> : <detail>" to standard error and exits with status 1.
[[noreturn]] void PLY_FatalError(const char* context, const char* detail);

// Reads the PLY file at path, reporting every stage on standard output.
// The two counts and the two freshly malloc'd arrays are stored in the caller's
// variables; the caller owns them (and every face's pVertex) from then on.
// A file that cannot be opened or read ends the process through PLY_FatalError.
// Returns the mask: 0x01 coordinates, 0x02 normals, 0x04 texture coordinates,
// 0x08 confidence, 0x10 colour declared; 0x40 the mesh is coherent.
uint8_t ReadPly(const char* path, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces);

#endif
