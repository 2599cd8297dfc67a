#include "formats/HandOver.h"

#include <cstdlib>

#include "ply/PlyFinish.h"

namespace {

// Room far beyond the records (a reservation from the input's size) goes
// back: for a large block the system only remaps its pages.
template <typename T>
void GiveBack(T** block, size_t* cap, size_t n)
{
    if (!*block || *cap - n <= n / 4 + 1024) return;
    if (T* p = static_cast<T*>(std::realloc(*block, (n ? n : 1) * sizeof(T)))) {
        *block = p;
        *cap = n;
    }
}

} // namespace

void ReserveFromSize(PLY_ARRAYS* a, long long bytes, size_t bytesPerPoint, size_t bytesPerFace, size_t bytesPerCorner)
{
    if (bytes <= 0) return;
    const size_t b = static_cast<size_t>(bytes);
    const size_t points = b / bytesPerPoint + 1, faces = b / bytesPerFace + 1, corners = b / bytesPerCorner + 1;
    // calloc'd: fresh pages read as zero without being written.
    a->points = PLY_AllocPoints(points);
    a->faces = PLY_AllocFaces(faces);
    if (!a->points || !a->faces || !PLY_ReservePool(a, corners)) {
        PLY_FreeOwned(a, 0);
        return;
    }
    a->pointCap = points;
    a->faceCap = faces;
}

bool HandOverMesh(PLY_ARRAYS* a, int nPoints, int nFaces, const uint8_t* types, const char* kind,
                  const std::string& context, int* outPoints, POINT_PLY** points, int* outFaces, FACE_PLY** faces,
                  uint8_t* mask, MeshStatus* status)
{
    PLY_FinishPool(a, nFaces);
    GiveBack(&a->points, &a->pointCap, static_cast<size_t>(nPoints));
    GiveBack(&a->faces, &a->faceCap, static_cast<size_t>(nFaces));
    if (nFaces == 0) {
        std::free(a->pool);
        a->pool = nullptr;
        a->poolCap = a->poolUsed = 0;
    }
    // Growable arrays that received no record were never had.
    if (!a->points) a->points = PLY_AllocPoints(0);
    if (!a->faces) a->faces = PLY_AllocFaces(0);
    if (!a->points || !a->faces) {
        PLY_FreeOwned(a, nFaces);
        return MeshFail(status, context, "cannot allocate memory");
    }
    *outPoints = nPoints;
    *outFaces = nFaces;
    *points = a->points;
    *faces = a->faces;
    *mask = PLY_FinishMesh(nPoints, *points, outFaces, *faces, &a->pool, types, kind);
    a->points = nullptr;
    a->faces = nullptr;
    a->pool = nullptr;
    a->pointCap = a->faceCap = a->poolCap = a->poolUsed = 0;
    return true;
}
