#ifndef TORVANE_FORMATS_READMESH_H
#define TORVANE_FORMATS_READMESH_H

#include <cstdint>
#include <cstdio>

#include "formats/MeshStatus.h"
#include "ply/readPLY.h"

// Reads the mesh file at path, whatever its format: PLY, OBJ, OFF or STL
// (binary or ASCII), told apart by content (formats/MeshKind.h: PLY by its
// first word, OFF by its header word, STL by its size and count or its
// "solid" ... "facet" text, OBJ by a ".obj" name or by its statements).
// The contract is ReadPly's (ply/readPLY.h): the counts and the freshly
// malloc'd arrays go to the caller's variables, every face's index list lies
// back to back in one block that starts at faces[0].pVertex (PLY_FreeArrays
// frees it all), every face handed over has 3 to 255 corners below the point
// count, and the mask has the same bits (0x01 coordinates, 0x02 normals from
// the file, 0x04 texture, 0x08 confidence, 0x10 colour, 0x40 coherent).
// A PLY file takes ReadPly's path exactly, with its report and its messages.
// The other readers print a report of the same kind on standard output
// ("ReadOBJ", "ReadOFF", "ReadSTL": the counts, what was read past, the
// shared coherence report).
// A file that cannot be opened (an OBJ, OFF or STL name gets its reader's
// "Cannot open file" message, any other name ReadPly's), a file that is no
// mesh ("not a mesh file (it looks like a PNG image); the readers take PLY,
// OBJ, OFF and STL"), and any file its reader refuses throw torvane::Error
// through PLY_FatalError, with nothing left allocated.
// A FIFO or a pipe (a size that cannot be told) is read as it streams, in
// memory that follows what arrived: nothing of it is lost to the look at its
// start.
uint8_t ReadMesh(const char* path, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces);

// ReadMesh on an open stream from its current position, without throwing: name is what the report and the messages call the input, and its
// extension counts as a path's does. Any input, however damaged, gives
// either true with the mask and the arrays handed over as ReadMesh hands
// them, or false with the reason in status (the texts PLY_FatalError would
// print), the two array pointers null and nothing left allocated. A stream
// that can seek (a regular file, one in memory) is read again from where it
// started after the look; any other is read through a stream that replays
// the bytes looked at.
bool ReadMeshStream(FILE* stream, const char* name, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces,
                    uint8_t* mask, MeshStatus* status);

#endif
