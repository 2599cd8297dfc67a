// libFuzzer entry: any bytes through the stream reader. Either a clean error
// or a mesh that keeps the records' invariants; the sanitizers watch the rest.
#include <cstdio>
#include <cstdlib>

#include "ply/PlyInternal.h"
#include "ply/PlyLayout.h"
#include "ply/readPLY.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The report of every input would swamp the run.
    static FILE* silenced = std::freopen("/dev/null", "w", stdout);
    if (!silenced || size == 0) return 0;  // fmemopen refuses an empty buffer

    // Small blocks, varied by input, so that block boundaries fall inside
    // values and rows as they would in large files.
    PLY_SetBlockSize(16 + size % 48);
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;
    int nPoints = 0, nFaces = 0;
    POINT_PLY* points = nullptr;
    FACE_PLY* faces = nullptr;
    uint8_t mask = 0;
    PLY_STATUS status;
    const bool ok = PLY_ReadPlyStream(f, &nPoints, &points, &nFaces, &faces, &mask, &status);
    std::fclose(f);
    if (!ok) {
        if (points || faces) std::abort();
        return 0;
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
    return 0;
}
