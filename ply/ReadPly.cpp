/*
 * Loads a PLY mesh from a path and reports progress on standard output. The path entry opens the
 * file and passes the stream to a reader that scans the header, checks the counts, reads the data
 * section and then finishes the mesh. The reader signals failure by returning false with a status,
 * and the path entry closes the file before turning this into an exception. The group positions
 * found by the header scan steer both the data reading and the sample printout.
 */
#include <cstdlib>
#include <vector>

#include "ply/PlyArrays.h"
#include "ply/PlyFinish.h"
#include "ply/PlyInternal.h"
#include "ply/PlyWalker.h"
#include "support/Error.h"

namespace {

const char kVersion[] = "2.0 beta";

} // namespace

void PLY_FatalError(const char* context, const char* detail)
{
    throw torvane::Error(context, detail);
}

// On failure both output arrays are null and the mask is untouched, though the counts may already
// hold the header's values. The stream stays open for the caller to close.
bool PLY_ReadPlyStream(FILE* stream, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces,
                       uint8_t* mask, PLY_STATUS* status)
{
    *points = nullptr;
    *faces = nullptr;
    uint8_t types[5] = {0, 0, 0, 0, 0};
    int positions[5] = {-1, -1, -1, -1, -1};
    int endian = 0, ascii = 0, nGroups = 0;
    PLY_LAYOUT layout;
    if (!PLY_ScanPlyHeader(stream, &endian, &ascii, nPoints, nFaces, &nGroups, types, positions, &layout))
        return PLY_Fail(status, "(ReadPly)", "invalid PLY header");
    PLY_ReportReadPast(layout, *nFaces);

    const long long remaining = PLY_RemainingBytes(stream);
    // Has to come before the casts to size_t below, where a negative count would turn into a huge
    // one.
    if (!PLY_CheckCounts(*nPoints, *nFaces, ascii != 0, remaining, nGroups, positions, layout, status)) return false;

    // A stream that cannot tell its size may promise more than it holds: its
    // arrays grow as records arrive instead of being had from the counts.
    PLY_ARRAYS arrays;
    PLY_WALK walk;
    walk.ascii = ascii != 0;
    // The two flags are equal when file and machine agree, so the XOR is 1 only on a mismatch: 1 ^
    // 0 = 1 swaps, 1 ^ 1 = 0 does not. ASCII data has no byte order.
    walk.swap = !ascii && (PLY_which_endian() ^ endian) != 0;
    walk.nPoints = *nPoints;
    walk.nFaces = *nFaces;
    walk.nGroups = nGroups;
    walk.positions = positions;
    walk.growable = remaining < 0;
    if (!walk.growable) {
        arrays.points = PLY_AllocPoints(static_cast<size_t>(*nPoints));
        arrays.faces = PLY_AllocFaces(static_cast<size_t>(*nFaces));
        arrays.pointCap = static_cast<size_t>(*nPoints);
        arrays.faceCap = static_cast<size_t>(*nFaces);
        if (!arrays.points || !arrays.faces) {
            PLY_FreeOwned(&arrays, 0);
            return PLY_Fail(status, "(ReadPly)", "cannot allocate %d vertices and %d faces", *nPoints, *nFaces);
        }
    }
    if (!PLY_ReadDataSection(stream, walk, layout, &arrays, status)) return false;
    // Growable arrays that received no row were never had.
    if (!arrays.points) arrays.points = PLY_AllocPoints(0);
    if (!arrays.faces) arrays.faces = PLY_AllocFaces(0);
    // A mesh without points or faces still hands over non-null arrays, since null here means a
    // failed allocation.
    if (!arrays.points || !arrays.faces) {
        PLY_FreeOwned(&arrays, *nFaces);
        return PLY_Fail(status, "(ReadPly)", "cannot allocate %d vertices and %d faces", *nPoints, *nFaces);
    }
    *points = arrays.points;
    *faces = arrays.faces;

    *mask = PLY_FinishMesh(*nPoints, *points, nFaces, *faces, &arrays.pool, types, "PLY");

    // The finish step gets nFaces by pointer and may lower it when faces are removed, so the count
    // is read again here.
    PLY_TraceSampleData(*nPoints, *points, *nFaces, *faces, nGroups, positions);
    std::printf("ReadPLY completed.\n\n");
    return true;
}

void PLY_PrintBanner(const char* path)
{
    std::printf("ReadPLY %s\n", kVersion);
    std::printf("Machine format : %s-endian\n", PLY_which_endian() ? "little" : "BIG");
    std::printf("Input PLY file : %s\n", path);
}

uint8_t ReadPly(const char* path, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces)
{
    PLY_PrintBanner(path);
    FILE* f = std::fopen(path, "rb");
    if (!f) PLY_FatalError("(ReadPly) Cannot open file", path);
    uint8_t mask = 0;
    PLY_STATUS status;
    const bool ok = PLY_ReadPlyStream(f, nPoints, points, nFaces, faces, &mask, &status);
    std::fclose(f);
    if (!ok) PLY_FatalError(status.context, status.detail);
    return mask;
}

void PLY_TraceSampleData(int nPoints, const POINT_PLY* points, int nFaces, const FACE_PLY* faces,
                         int nGroups, const int* positions)
{
    std::printf("TRACE : 10 first vertex\n");
    for (int i = 0; i < nPoints && i < 10; ++i) {
        const POINT_PLY& p = points[i];
        std::printf("%5d: ", i);
        for (int j = 0; j < nGroups; ++j) {
            // Looks for the slot whose ordinal is j, so groups print in header order. With
            // positions {1, -1, -1, -1, 0}, j = 0 stops at slot 4 (normals) and j = 1 at slot 0
            // (coordinates); without a match slot ends at 5 and nothing prints.
            int slot = 0;
            while (slot < 5 && positions[slot] != j) ++slot;
            switch (slot) {
            case 0: std::printf("\tcoord:<%f,%f,%f>\n", p.x, p.y, p.z); break;
            case 1: std::printf("\tconf :%e\n", p.confidence); break;
            case 2: std::printf("\tcolor:<%f %f %f>\n", p.red, p.green, p.blue); break;
            case 3: std::printf("\tcolor:<%f %f>\n", p.u, p.v); break;
            case 4: std::printf("\tnorm :<%f,%f,%f>\n", p.nx, p.ny, p.nz); break;
            default: break;
            }
        }
    }
    std::printf("TRACE : 10 first polygons\n");
    for (int i = 0; i < nFaces && i < 10; ++i) {
        std::printf("%5d : ", i);
        for (int k = 0; k < faces[i].nVertex; ++k) std::printf("%u ", faces[i].pVertex[k]);
        std::printf("\n");
    }
}
