#ifndef TORVANE_MESH_MESH_H
#define TORVANE_MESH_MESH_H

#include <cstdint>

#include "ply/readPLY.h"

// An indexed polygon mesh that owns its point array, its face array and every
// face's index block (all malloc'd, given back with free). Empty means both
// pointers null and both counts 0. Content is decided by the pointers, never by
// the counts. Consumers rely on the reader's invariants: every face has at
// least three corners and every index is below nPoints.
class CMesh {
public:
    char szName[256];
    int nPoints;
    int nFaces;
    POINT_PLY* pPoints;
    FACE_PLY* pFaces;

    explicit CMesh(const char* path = nullptr);
    CMesh(const CMesh& other);
    virtual ~CMesh();

    // Replaces the content with the file's surface; returns ReadPly's mask.
    virtual uint8_t Load(const char* path);
    // Frees everything owned; keeps the name. Safe to repeat.
    virtual void Release();
    // Deep copy. A source without both arrays leaves the target untouched.
    CMesh& operator=(const CMesh& other);

    const char* GetName() const { return szName; }
    int GetVertexCount() const { return nPoints; }
    int GetIndexCount() const { return nFaces; }

    void Noise(float amplitude);
    void Normalisation(float radius);
    void FlipNormals();
    void ComputeNormals();

    // Draws every face in immediate mode with face (true) or vertex normals.
    void Display(bool faceNormals) const;
};

#endif
