#ifndef TORVANE_MESH_MESH_H
#define TORVANE_MESH_MESH_H

#include <cstddef>
#include <cstdint>

#include "geometry/Vector.h"
#include "mesh/NoiseStream.h"
#include "ply/readPLY.h"

class CNoiseRandom;  // mesh/NoiseRandom.h

// An indexed polygon mesh that owns its point array, its face array and every
// face's index block (all malloc'd, given back with free). Empty means both
// pointers null and both counts 0. Content is decided by the pointers, never by
// the counts. Consumers rely on the reader's invariants: every face has at
// least three corners and every index is below nPoints.
//
// Arrays may be handed over by setting the public members directly on an empty
// mesh, with one malloc'd block per face index list. Load keeps the reader's
// hand-over, all index lists in one block, as its pool.
// Memory that cannot be had throws torvane::Error (support/Error.h).
//
// Each mesh owns the random stream its Gaussian noise draws from
// (filters/GaussNoise.h), so that two meshes never share one: a new mesh starts
// it from CNoiseStream::kDefaultSeed. It goes with the content: a copy, by
// construction or assignment, takes the source's stream where it stands (the
// copy then draws what the source would have drawn next); whenever the
// content is not copied (a source without both arrays, self-assignment) the
// stream is not either. Release and Load leave it as it is.
class CMesh {
public:
    char szName[256];
    int nPoints;
    int nFaces;
    POINT_PLY* pPoints;
    FACE_PLY* pFaces;

    // A null path gives an empty mesh with an empty name; otherwise loads it.
    explicit CMesh(const char* path = nullptr);
    // Deep copy of a source that has both arrays; otherwise empty, empty name.
    CMesh(const CMesh& other);
    virtual ~CMesh();

    // Replaces the content with the file's surface, in any format ReadMesh
    // reads (PLY, OBJ, OFF, STL); returns ReadMesh's mask.
    // The path must not be null; a path longer than 255 characters is kept
    // cut to its first 255 in szName. A file that cannot be read throws
    // torvane::Error from the reader, the mesh then empty.
    virtual uint8_t Load(const char* path);
    // Frees everything owned; keeps the name. Safe to repeat.
    virtual void Release();
    // Deep copy. A source without both arrays leaves the target untouched;
    // assigning a mesh to itself changes nothing.
    CMesh& operator=(const CMesh& other);

    CNoiseStream& NoiseStream() { return noiseStream; }
    const CNoiseStream& NoiseStream() const { return noiseStream; }

    const char* GetName() const { return szName; }
    int GetVertexCount() const { return nPoints; }
    int GetIndexCount() const { return nFaces; }

    // Moves every point along its normal by (draw / 32768) * amplitude, with
    // one draw per point from NoiseRandom(), then recomputes the normals.
    // Needs the point array only; without it nothing is drawn or changed.
    void Noise(float amplitude);
    // The same with the draws from random: a generator of the caller's own
    // (the library gives each of its meshes one) instead of the process's.
    void Noise(float amplitude, CNoiseRandom& random);
    // Centres the bounding box on the origin and scales it so that its
    // half-diagonal becomes radius. A box too large for its half-diagonal to
    // be a float is measured in double and scaled alike, and its point normals
    // that are not finite become zero. A mesh without
    // points, or whose half-diagonal is 0 or whose box has an infinite
    // corner, is left unchanged. Normals stay.
    void Normalisation(float radius);
    // The box that Normalisation measures, by strict comparisons: a NaN
    // coordinate never enters it. False, with nothing stored, for a mesh
    // without faces or points.
    bool BoundingBox(Vector* lo, Vector* hi) const;
    // Negates every face normal and every point normal; corners keep their order.
    void FlipNormals();
    // Face normal = normalised (P1 - P0) ^ (P2 - P0) of the first three
    // corners; each point normal becomes the normalised sum of its previous
    // value and the normals of every face slot that names it.
    virtual void ComputeNormals();

private:
    // Copies and loaded meshes keep all their index lists in this one block instead of one
    // block per face; faces whose pVertex lies outside it are freed singly.
    uint32_t* pIndexPool;
    std::size_t nIndexPool;
    CNoiseStream noiseStream;

    bool InIndexPool(const uint32_t* p) const;
    void NormaliseWide(const Vector& lo, const Vector& hi, float radius);
};

#endif
