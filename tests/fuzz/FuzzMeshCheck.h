#ifndef TORVANE_TESTS_FUZZ_FUZZMESHCHECK_H
#define TORVANE_TESTS_FUZZ_FUZZMESHCHECK_H

// What every reader's run must end with, whatever the bytes: a clean failure
// (nothing handed over) or arrays that keep the records' invariants.
#include <cstdio>
#include <cstdlib>

#include "formats/MeshStatus.h"
#include "ply/PlyInput.h"
#include "ply/readPLY.h"

using FuzzReader = bool (*)(FILE*, const char*, int*, POINT_PLY**, int*, FACE_PLY**, uint8_t*, MeshStatus*);

inline void FuzzOneReader(const uint8_t* data, size_t size, const char* name, FuzzReader reader)
{
    // The report of every input would swamp the run.
    static FILE* silenced = std::freopen("/dev/null", "w", stdout);
    if (!silenced || size == 0) return;  // fmemopen refuses an empty buffer

    // Small blocks, varied by input, so that block boundaries fall inside
    // tokens and lines as they would in large files.
    PLY_SetBlockSize(16 + size % 48);
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return;
    int nPoints = 0, nFaces = 0;
    POINT_PLY* points = nullptr;
    FACE_PLY* faces = nullptr;
    uint8_t mask = 0;
    MeshStatus status;
    const bool ok = reader(f, name, &nPoints, &points, &nFaces, &faces, &mask, &status);
    std::fclose(f);
    if (!ok) {
        if (points || faces || status.detail.empty()) std::abort();
        return;
    }
    if (nPoints < 0 || nFaces < 0 || !points || !faces || (mask & 0xA0)) std::abort();
    for (int i = 0; i < nFaces; ++i) {
        if (faces[i].nVertex < 3 || !faces[i].pVertex) std::abort();
        for (int k = 0; k < faces[i].nVertex; ++k)
            if (faces[i].pVertex[k] >= static_cast<uint32_t>(nPoints)) std::abort();
        // The lists lie back to back in one block.
        if (i > 0 && faces[i].pVertex != faces[i - 1].pVertex + faces[i - 1].nVertex) std::abort();
    }
    PLY_FreeArrays(nFaces, points, faces);
}

#endif
