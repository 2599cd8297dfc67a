// libFuzzer entry: any bytes through a pipe into the reader of every format,
// which cannot tell a pipe's size nor seek back: the look at the start is
// replayed and the data grows as it arrives. Either a clean error or a mesh
// that keeps the records' invariants; the sanitizers watch the rest.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "formats/ReadMesh.h"
#include "ply/PlyInput.h"
#include "ply/readPLY.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* silenced = std::freopen("/dev/null", "w", stdout);
    if (!silenced) return 0;
    PLY_SetBlockSize(16 + size % 48);
    int ends[2];
    if (pipe(ends) != 0) return 0;
    // -max_len keeps every input within a pipe's buffer: it is written
    // whole, then closed, before the reader starts.
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(ends[1], data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    close(ends[1]);
    FILE* f = fdopen(ends[0], "rb");
    if (!f) std::abort();
    int nPoints = 0, nFaces = 0;
    POINT_PLY* points = nullptr;
    FACE_PLY* faces = nullptr;
    uint8_t mask = 0;
    MeshStatus status;
    const bool ok = ReadMeshStream(f, "fuzz-pipe", &nPoints, &points, &nFaces, &faces, &mask, &status);
    std::fclose(f);
    if (!ok) {
        if (points || faces || status.detail.empty()) std::abort();
        return 0;
    }
    if (nPoints < 0 || nFaces < 0 || !points || !faces || (mask & 0xA0)) std::abort();
    for (int i = 0; i < nFaces; ++i) {
        if (faces[i].nVertex < 3 || !faces[i].pVertex) std::abort();
        for (int k = 0; k < faces[i].nVertex; ++k)
            if (faces[i].pVertex[k] >= static_cast<uint32_t>(nPoints)) std::abort();
        if (i > 0 && faces[i].pVertex != faces[i - 1].pVertex + faces[i - 1].nVertex) std::abort();
    }
    PLY_FreeArrays(nFaces, points, faces);
    return 0;
}
