#ifndef TORVANE_PLY_PLYFINISH_H
#define TORVANE_PLY_PLYFINISH_H

#include <cstdint>

#include "ply/readPLY.h"

// The last stage of every mesh reader, once its points and faces are read:
// face normals and (without file normals) point normals, the coherence report
// from its "Coherence check:" line on, removal of the faces the records cannot
// hold (fewer than 3 corners, none kept because there were more than 255, a
// corner not below nPoints) with one "Removed faces" line, then the repair of
// an inward orientation. Every reader thus hands over the same invariants and
// prints the same lines for the same mesh.
// The faces' index lists lie back to back in face order in the block *pool,
// which starts at faces[0].pVertex; when no face is left the block is freed
// and *pool becomes null. types holds the five group type codes as the file
// gave them: with types[PLY_SLOT_NORMALS] != 0 the point normals are the
// file's and are kept; kind names the file's form in the orientation lines
// ("PLY", "OFF"). Memory that cannot be had throws torvane::Error through
// PLY_FatalError.
// Returns ReadPly's mask: a bit per group with a nonzero type code (0x01
// coordinates, 0x02 normals, 0x04 texture, 0x08 confidence, 0x10 colour) and
// 0x40 when the mesh is coherent.
uint8_t PLY_FinishMesh(int nPoints, POINT_PLY* points, int* nFaces, FACE_PLY* faces, uint32_t** pool,
                       const uint8_t* types, const char* kind);

#endif
