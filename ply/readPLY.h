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

// One polygon: nVertex indices at pVertex. Once ReadPly has returned:
// nVertex >= 3, every index < the point count, and the normal follows the
// right-hand rule of the stored winding.
struct FACE_PLY {
    uint8_t nVertex;
    uint32_t* pVertex;
    float nx, ny, nz;
};

struct PLY_LAYOUT;  // ply/PlyLayout.h
struct PLY_STATUS;  // ply/PlyLayout.h

// Group slots of the type-code and position arrays.
enum {
    PLY_SLOT_COORDINATES = 0,
    PLY_SLOT_CONFIDENCE = 1,
    PLY_SLOT_COLOR = 2,
    PLY_SLOT_TEXTURE = 3,
    PLY_SLOT_NORMALS = 4,
};

// Throws torvane::Error(context, detail) (support/Error.h); a program prints it
// as "Error: <context> : <detail>" and ends with status 1 (support/TopLevel.h).
[[noreturn]] void PLY_FatalError(const char* context, const char* detail);

// Reads the PLY file at path, reporting every stage on standard output.
// The two counts and the two freshly malloc'd arrays are stored in the caller's
// variables; the caller owns them from then on. The faces' index lists lie
// back to back, in face order, in one malloc'd block that starts at
// faces[0].pVertex (none when the face count is 0): free that block once,
// never a later face's pVertex; PLY_FreeArrays does it all.
// A file that cannot be opened or read throws through PLY_FatalError:
// a rejected header, negative counts or counts the file cannot hold (refused
// before anything of their size is allocated), data that ends early or does
// not parse as its declared type, memory that cannot be had. Faces the records
// cannot hold (fewer than 3 or more than 255 corners, an index not below the
// vertex count) are reported by the coherence check, then removed, with one
// "Removed faces" line, so that every face handed over keeps the invariants.
// Returns the mask: 0x01 coordinates, 0x02 normals, 0x04 texture coordinates,
// 0x08 confidence, 0x10 colour declared; 0x40 the mesh is coherent.
uint8_t ReadPly(const char* path, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces);

// Frees what ReadPly handed over: the index block (faces[0].pVertex when
// nFaces > 0), the face array and the point array. Null arrays are fine.
void PLY_FreeArrays(int nFaces, POINT_PLY* points, FACE_PLY* faces);

// Header scan. Reads the header's statements up to and including
// "end_header" and never past it, leaving the stream on the line end after it:
// "comment" and "obj_info" lines are skipped whole, every "element" with its
// count and its properties (scalars and lists) in any order, other words
// passed over. The points are the element "vertex"; the faces the element
// "face" or, without one, the first element after "vertex" (none: face
// count 0). Point properties are matched by name: x y z; confidence; red
// green blue or r g b; u v, s t or texture_u texture_v; nx ny nz. A group is
// reported at its first member, in header order, with its type code
// (uchar/uint8 1, uint16 2, int/int32 3, float 4, float64 5, else 0) and its
// ordinal; a member seen again begins the group again. Every other point
// property is reported as "\t(name) ignored" and read past.
// A vertex or face count that is not a decimal integer is left as the caller
// had it; counts beyond the int range are stored saturated (the reader then
// refuses them with their declared digits).
// Returns 1, or 0 after printing one "ScanPlyHeader ERROR" line: the file
// does not start as a PLY header, the input ends, a token has 512 characters
// or more, "end_header" comes too early, a group lacks a member, or an
// element that is read past has a type outside the table or no count.
// When layout is not null it receives the whole layout (see PlyLayout.h).
char PLY_ScanPlyHeader(FILE* stream, int* endian, int* ascii, int* nPoints, int* nFaces,
                       int* nGroups, uint8_t* types, int* positions, PLY_LAYOUT* layout = nullptr);

// 1 on a little-endian machine, 0 on a big-endian one.
int PLY_which_endian();

// Data readers: read every element in header order from the stream left by
// the header scan, the points and faces into arrays of the given counts, the
// other elements read past. Values are read as the layout declares them
// (null: the traditional float / uchar colour values and uchar-counted uint
// corner lists, points then faces) and converted to the records' floats:
// integer colour channels as their low 8 bits / 255, float ones as read.
// A face keeps every declared corner as read, its list in one index block
// for all faces (see ReadPly); one with more than 255 corners keeps none
// (nVertex 0). The binary reader starts after the "\n" or "\r\n" that ends
// "end_header", and prints the "Swapbyte" line.
// A data section that ends early, an ASCII value that does not parse as its
// type or an integer outside it, a coordinate or normal that is not finite,
// a negative list count or one the file cannot hold, or memory that cannot be
// had returns false with the element, index and (where there is one) the
// property named in status, or, when status is null, throws torvane::Error through
// PLY_FatalError; no index block is then left.
bool PLY_ReadAsciiPlyData(FILE* stream, int nPoints, POINT_PLY* points, int nFaces,
                          FACE_PLY* faces, int nGroups, const int* positions,
                          const PLY_LAYOUT* layout = nullptr, PLY_STATUS* status = nullptr);
bool PLY_ReadBinaryPlyData(FILE* stream, int nPoints, POINT_PLY* points, int nFaces,
                           FACE_PLY* faces, int nGroups, const int* positions, char swap,
                           const PLY_LAYOUT* layout = nullptr, PLY_STATUS* status = nullptr);

// Face normals from the first three corners, (P2 - P1) x (P0 - P1) normalised;
// zero for a face with fewer than three corners or a corner not below
// nPoints. Without file normals (types[4] == 0) every point normal becomes the
// normalised sum of the normals of the faces that list it.
void PLY_ProcessNormals(int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces,
                        const uint8_t* types);

// Prints the coherence report and returns its flags: 0x81 a corner not below
// nPoints (nothing else checked), 0x42 unconnected points, 0x44 unshared
// edges, 0x48 inverted facets, 0x50 the normal test failed.
uint8_t PLY_CoherenceCheck(int nPoints, const POINT_PLY* points, int nFaces, const FACE_PLY* faces);

// qsort comparator of edge records (three 32-bit words: lower index, higher
// index, sign): orders by the two indices, ignores the sign.
int PLY_EdgeSort(const void* a, const void* b);

// 1 when the point farthest from the centroid has a normal pointing away from
// it (positive dot product), else 0; 0 for no points.
int PLY_NormalCheck(int nPoints, const POINT_PLY* points);

// Negates every point normal, then makes the faces agree (see below).
void PLY_InvertNormals(int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces,
                       const uint8_t* types);
// Inverts every face when no corner of face 0 has a vertex normal with a
// positive dot product with face 0's normal. Corners not below nPoints are
// not looked at; without faces nothing changes.
void PLY_InvertFaceNormalsIfNeeded(int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces,
                                   const uint8_t* types);
// Negates every face normal and reverses every corner list.
void PLY_FullFaceNormalInvert(int nFaces, FACE_PLY* faces);

// Prints the first ten points (the declared groups, in header order) and the
// corner lists of the first ten faces.
void PLY_TraceSampleData(int nPoints, const POINT_PLY* points, int nFaces, const FACE_PLY* faces,
                         int nGroups, const int* positions);

#endif
