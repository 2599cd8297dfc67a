#ifndef TORVANE_TESTS_SUPPORT_SHAPES_H
#define TORVANE_TESTS_SUPPORT_SHAPES_H

#include <cstdint>
#include <vector>

#include "ply/readPLY.h"
#include "ply/writePLY.h"

// Triangle meshes made in code, for the sample files, the tests and the
// benchmarks. Every closed shape is wound counter-clockwise seen from outside.
namespace shapes {

struct Shape {
    std::vector<float> xyz;     // 3 per point
    std::vector<uint32_t> tri;  // 3 per triangle
    int Points() const { return static_cast<int>(xyz.size() / 3); }
    int Faces() const { return static_cast<int>(tri.size() / 3); }
};

// Flat unit square in z = 0, nx by ny cells, two triangles per cell split along
// the same diagonal, so every interior vertex has six triangles. Faces up (+z).
Shape Grid(int nx, int ny);

// Closed torus around the z axis, nu by nv cells: 2 nu nv triangles.
Shape Torus(int nu, int nv, float majorRadius = 1.0f, float minorRadius = 0.35f);

// Closed axis-aligned cube [-1,1]^3, n by n cells per side, welded along its
// edges: 12 n^2 triangles, sharp edges and flat sides.
Shape Cube(int n);

// A torus with about the given number of triangles (never fewer).
Shape TorusWithFaces(int approxFaces);

// The same surface in the order real files have: points renumbered and
// faces reordered at random, each triangle's corners rotated at random (its
// winding kept). The same seed gives the same mesh.
Shape Shuffled(const Shape& s, uint32_t seed);

// The same surface in a cache-friendly order, whatever the order of s:
// points renumbered along a Z-order curve through their bounding box (21
// bits an axis; points in one cell keep their relative order), faces sorted
// by their smallest new point index and then by their place in s, each
// triangle's corners as in s. Applied to Shuffled(s) it gives the order a
// renumbering tool would write.
Shape ZOrdered(const Shape& s);

// A closed torus of about the given number of triangles (never fewer than
// approxFaces / 2) shaped like the output of a subdivision tool: a coarse
// torus whose edges were flipped at random (valence 3 to 12 and more), split
// 1-to-4 level after level, each level's new points appended after the old
// ones and projected onto the torus, each coarse face's four children written
// in a row. Coarse points keep their irregular valence; new ones have six.
Shape Subdivided(int approxFaces, uint32_t seed);

// The shape as the reader hands a mesh over: malloc'd arrays, one malloc'd
// index block per face, every other field zero. The caller frees them.
void ToArrays(const Shape& s, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces);

// Frees arrays made by ToArrays (the reader's go back with PLY_FreeArrays).
void FreeArrays(int nFaces, POINT_PLY* points, FACE_PLY* faces);

bool Write(const Shape& s, const char* path, PlyWriteFormat format);

} // namespace shapes

#endif
