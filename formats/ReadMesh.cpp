/*
 * Looks at the start of a stream, has the format guessed from it and runs the matching reader on
 * the whole input. The reader must see the bytes from the first one on, so a stream of known size
 * is set back, and any other is read through a replay of the head followed by the rest. ReadMesh
 * does this for a path and turns a failure into PLY_FatalError.
 */
#include "formats/ReadMesh.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "formats/MeshKind.h"
#include "formats/ReadObj.h"
#include "formats/ReadOff.h"
#include "formats/ReadStl.h"
#include "formats/ReplayStream.h"
#include "ply/PlyInternal.h"

namespace {

// Enough for every signature and for the first lines of a text format.
constexpr size_t kHead = 4096;

// The suffix must be in lower case; only the name is folded.
bool EndsWithNoCase(const char* name, const char* suffix)
{
    const size_t n = std::strlen(name), m = std::strlen(suffix);
    if (n < m) return false;
    for (size_t i = 0; i < m; ++i) {
        char c = name[n - m + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// status must not be null: the PLY branch writes to it directly.
bool ReadKind(MeshKind kind, FILE* f, const char* name, int* nPoints, POINT_PLY** points, int* nFaces,
              FACE_PLY** faces, uint8_t* mask, MeshStatus* status)
{
    switch (kind) {
    case MeshKind::Obj: return ReadObjStream(f, name, nPoints, points, nFaces, faces, mask, status);
    case MeshKind::Off: return ReadOffStream(f, name, nPoints, points, nFaces, faces, mask, status);
    case MeshKind::StlAscii:
    case MeshKind::StlBinary:
        return ReadStlStream(f, name, kind == MeshKind::StlAscii, nPoints, points, nFaces, faces, mask, status);
    default: break;
    }
    // Only PLY gets here, since NotMesh was turned away before the call. Its reader reports in a
    // PLY_STATUS of its own, whose two texts are copied over.
    PLY_PrintBanner(name);
    PLY_STATUS ply;
    if (PLY_ReadPlyStream(f, nPoints, points, nFaces, faces, mask, &ply)) return true;
    status->context = ply.context;
    status->detail = ply.detail;
    return false;
}

} // namespace

bool ReadMeshStream(FILE* stream, const char* name, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces,
                    uint8_t* mask, MeshStatus* status)
{
    *points = nullptr;
    *faces = nullptr;
    // Stands in when the caller wants no reason, so that the code below always has a status to
    // fill.
    MeshStatus local;
    if (!status) status = &local;
    const std::string context = std::string("(ReadMesh) ") + name;
    const long long size = PLY_RemainingBytes(stream);
    // The stream need not be at its beginning, so the place to return to is noted before the look.
    const long start = size >= 0 ? std::ftell(stream) : -1;
    char head[kHead];
    // Cleared so that a value left from earlier is not reported as the reason of a failed read;
    // when the read sets none, EIO is used.
    errno = 0;
    const size_t n = std::fread(head, 1, sizeof head, stream);
    // Fewer than 4096 bytes is normal for a small file; only ferror makes it a failure.
    if (n < sizeof head && std::ferror(stream))
        return MeshFail(status, context, "cannot read: %s", std::strerror(errno ? errno : EIO));

    const MeshGuess guess = GuessMeshKind(head, n, size, name);
    if (guess.kind == MeshKind::NotMesh)
        return MeshFail(status, context, "not a mesh file (%s); the readers take PLY, OBJ, OFF and STL", guess.looksLike);

    if (size >= 0) {
        if (std::fseek(stream, start, SEEK_SET) != 0)
            return MeshFail(status, context, "cannot read: %s", std::strerror(errno ? errno : EIO));
        return ReadKind(guess.kind, stream, name, nPoints, points, nFaces, faces, mask, status);
    }
    // The bytes in head are already gone from the stream, so the reader gets them from the replay.
    // It is closed before this function returns, while head still exists.
    FILE* replay = OpenReplayStream(head, n, stream);
    if (!replay) return MeshFail(status, context, "cannot allocate memory");
    const bool ok = ReadKind(guess.kind, replay, name, nPoints, points, nFaces, faces, mask, status);
    std::fclose(replay);
    return ok;
}

uint8_t ReadMesh(const char* path, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        // With no content to look at, the name alone picks the message: "part.OBJ" prints the
        // ReadOBJ lines, then fails with "(ReadOBJ) Cannot open file".
        static const struct {
            const char* suffix;
            const char* kind;
        } kNamed[] = {{".obj", "OBJ"}, {".off", "OFF"}, {".stl", "STL"}};
        for (const auto& k : kNamed)
            if (EndsWithNoCase(path, k.suffix)) {
                std::printf("Read%s\nInput %s file : %s\n", k.kind, k.kind, path);
                PLY_FatalError((std::string("(Read") + k.kind + ") Cannot open file").c_str(), path);
            }
        // Every other name fails as it always has.
        return ReadPly(path, nPoints, points, nFaces, faces);
    }
    uint8_t mask = 0;
    MeshStatus status;
    const bool ok = ReadMeshStream(f, path, nPoints, points, nFaces, faces, &mask, &status);
    // Closed before the result is looked at, because PLY_FatalError throws and would leave the
    // file open.
    std::fclose(f);
    if (!ok) PLY_FatalError(status.context.c_str(), status.detail.c_str());
    return mask;
}
