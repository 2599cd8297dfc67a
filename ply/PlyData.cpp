// The data readers of the public interface: the walker over arrays the
// caller allocated from the counts.
#include <cstring>

#include "ply/PlyInternal.h"
#include "ply/PlyWalker.h"

namespace {

// Both public readers end here: the caller's choices are packed into a PLY_WALK and one
// PLY_ReadDataSection call fills the given arrays. A null layout means the default one. With a
// null status a failure is kept in a local one and handed to PLY_FatalError, since the caller has
// no place to receive the message.
bool ReadData(FILE* stream, bool ascii, char swap, int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces,
              int nGroups, const int* positions, const PLY_LAYOUT* layout, PLY_STATUS* status)
{
    PLY_LAYOUT fallback;
    if (!layout) {
        PLY_DefaultLayout(&fallback);
        layout = &fallback;
    }
    PLY_STATUS local;
    PLY_STATUS* st = status ? status : &local;
    PLY_ARRAYS arrays;
    arrays.points = points;
    arrays.faces = faces;
    // A negative count becomes 0; cast directly to size_t it would turn into a huge capacity.
    arrays.pointCap = nPoints > 0 ? static_cast<size_t>(nPoints) : 0;
    arrays.faceCap = nFaces > 0 ? static_cast<size_t>(nFaces) : 0;
    arrays.ownsRecords = false;
    PLY_WALK walk;
    walk.ascii = ascii;
    walk.swap = swap != 0;
    walk.nPoints = nPoints > 0 ? nPoints : 0;
    walk.nFaces = nFaces > 0 ? nFaces : 0;
    walk.nGroups = nGroups;
    walk.positions = positions;
    const bool ok = PLY_ReadDataSection(stream, walk, *layout, &arrays, st);
    if (!ok && !status) PLY_FatalError(local.context, local.detail);
    return ok;
}

} // namespace

int PLY_which_endian()
{
    // A big-endian machine stores 0x01 first, which gives 0; a little-endian one stores 0x02
    // first, which gives 1. PLY_ScanPlyHeader writes the same two codes for a binary file's byte
    // order.
    const uint16_t probe = 0x0102;
    unsigned char bytes[2];
    std::memcpy(bytes, &probe, 2);
    return bytes[0] == 0x01 ? 0 : 1;
}

bool PLY_ReadAsciiPlyData(FILE* stream, int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces, int nGroups,
                          const int* positions, const PLY_LAYOUT* layout, PLY_STATUS* status)
{
    return ReadData(stream, true, 0, nPoints, points, nFaces, faces, nGroups, positions, layout, status);
}

bool PLY_ReadBinaryPlyData(FILE* stream, int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces, int nGroups,
                           const int* positions, char swap, const PLY_LAYOUT* layout, PLY_STATUS* status)
{
    return ReadData(stream, false, swap, nPoints, points, nFaces, faces, nGroups, positions, layout, status);
}
