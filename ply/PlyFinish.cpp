#include "ply/PlyFinish.h"

#include <cstdio>
#include <cstdlib>

#include "ply/PlyFacePass.h"
#include "ply/PlyInternal.h"

uint8_t PLY_FinishMesh(int nPoints, POINT_PLY* points, int* nFaces, FACE_PLY* faces, uint32_t** pool,
                       const uint8_t* types, const char* kind)
{
    // PLY_ProcessNormals and the index check of PLY_CoherenceCheck in one walk
    // over the faces, with the same results as the two in turn.
    PLY_FACE_PASS pass;
    PLY_FacePassBegin(&pass, nPoints, points, types);
    PLY_FacePassAddAll(&pass, *nFaces, faces);
    PLY_FacePassFinish(&pass);

    std::printf("Coherence check:\n");
    const uint8_t flags = pass.outOfRange ? 0x81 : PLY_CoherenceReport(&pass, *nFaces, faces, pass.normalTest);
    pass.counts.Release();
    // Without a face to remove there is no need to look at them again.
    const int removed = pass.allValid ? 0 : PLY_RemoveInvalidFaces(nPoints, nFaces, faces, flags != 0x81);
    if (*nFaces == 0 && *pool) {
        // No face is left to hold the index block.
        std::free(*pool);
        *pool = nullptr;
    }
    if (removed)
        std::printf("\tRemoved faces     : %d (fewer than 3 or more than 255 corners, or a corner"
                    " index not below the vertex count)\n",
                    removed);
    if (flags & 0x10) PLY_InvertNormalsFor(kind, nPoints, points, *nFaces, faces, types);
    else if (types[PLY_SLOT_NORMALS] != 0) PLY_InvertFaceNormalsIfNeededFor(kind, nPoints, points, *nFaces, faces);

    uint8_t mask = 0;
    if (types[PLY_SLOT_COORDINATES]) mask |= 0x01;
    if (types[PLY_SLOT_NORMALS]) mask |= 0x02;
    if (types[PLY_SLOT_TEXTURE]) mask |= 0x04;
    if (types[PLY_SLOT_CONFIDENCE]) mask |= 0x08;
    if (types[PLY_SLOT_COLOR]) mask |= 0x10;
    if ((flags & 0xAF) == 0) mask |= 0x40;
    return mask;
}
