#ifndef TORVANE_FORMATS_HANDOVER_H
#define TORVANE_FORMATS_HANDOVER_H

#include <cstdint>
#include <string>

#include "formats/MeshStatus.h"
#include "ply/PlyArrays.h"
#include "ply/readPLY.h"

// The end of every reader beyond PLY, on the arrays it filled (points, faces
// and one pool of index lists in face order, grown as records arrived): the
// faces pointed into the pool again where it moved, room far beyond what was
// used given back (of the pool, the points and the faces: a reader may have
// reserved them from the input's size), empty arrays made real blocks, the shared last stage
// (PLY_FinishMesh: normals, coherence report, removals, orientation), then
// the arrays handed to the caller's variables as ReadPly hands them. The
// arrays no longer own anything afterwards.
// False, with "cannot allocate memory" in status under context and nothing
// left allocated, when memory cannot be had.
// Reserves the arrays of a text format from the size of its input, when known
// (bytes >= 0): room for about as many records as such files hold in that
// many bytes, had lazily (pages nobody writes cost no memory), so that they
// seldom have to grow and be copied as records arrive. Only a first size:
// the arrays still grow past it, and when the system refuses that much
// address space they start empty and grow from nothing.
void ReserveFromSize(PLY_ARRAYS* arrays, long long bytes, size_t bytesPerPoint, size_t bytesPerFace,
                     size_t bytesPerCorner);

bool HandOverMesh(PLY_ARRAYS* arrays, int nPoints, int nFaces, const uint8_t* types, const char* kind,
                  const std::string& context, int* outPoints, POINT_PLY** points, int* outFaces, FACE_PLY** faces,
                  uint8_t* mask, MeshStatus* status);

#endif
