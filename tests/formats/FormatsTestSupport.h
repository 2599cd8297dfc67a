#ifndef TORVANE_TESTS_FORMATS_FORMATSTESTSUPPORT_H
#define TORVANE_TESTS_FORMATS_FORMATSTESTSUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "formats/ReadMesh.h"
#include "ply/readPLY.h"

namespace formatstest {

// One run of ReadMeshStream, with its standard output captured; frees the
// arrays it was handed.
struct MeshRun {
    bool ok = false;
    std::string out;
    int nPoints = -7;
    int nFaces = -7;
    POINT_PLY* points = nullptr;
    FACE_PLY* faces = nullptr;
    uint8_t mask = 0;
    MeshStatus status;

    MeshRun() = default;
    MeshRun(const MeshRun&) = delete;
    MeshRun& operator=(const MeshRun&) = delete;
    ~MeshRun();
    std::string Error() const { return status.context + " : " + status.detail; }
    std::vector<uint32_t> Corners(int face) const;
    std::vector<float> Position(int point) const;
};

// A stream reader: ReadMeshStream, or one format's own.
using Reader = bool (*)(FILE* stream, const char* name, int* nPoints, POINT_PLY** points, int* nFaces,
                        FACE_PLY** faces, uint8_t* mask, MeshStatus* status);

// The bytes from memory (fmemopen: a stream whose size is known), under the
// given name.
void ReadBytes(const std::string& bytes, const std::string& name, MeshRun* run, Reader reader = ReadMeshStream);

// The bytes through a pipe, written by a thread of their own: a stream whose
// size cannot be told, read as it arrives.
void ReadThroughPipe(const std::string& bytes, const std::string& name, MeshRun* run, Reader reader = ReadMeshStream);

// Both runs handed over the same mesh: counts, mask, every field of every
// point, every corner list in order, the face normals.
void ExpectSameMesh(const MeshRun& a, const MeshRun& b, const std::string& what);

// Writes bytes to a fresh file in the test's temporary directory; the file
// is removed when the test program ends.
std::string WriteTemp(const std::string& name, const std::string& bytes);

// ReadMesh on the path, its report on standard output, the arrays freed;
// for death tests, in which the reader ends the process.
void ReadPath(const std::string& path);

// Restores the readers' block size when it goes.
struct BlockSize {
    explicit BlockSize(size_t bytes);
    ~BlockSize();
};

} // namespace formatstest

#endif
