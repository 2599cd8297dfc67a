#ifndef TORVANE_TESTS_FILTERS_FILTERFIXTURES_H
#define TORVANE_TESTS_FILTERS_FILTERFIXTURES_H

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filters/BilateralFilter.h"
#include "filters/LaplacianFilter.h"
#include "filters/LaplacianPlain.h"
#include "filters/MeanFilter.h"
#include "filters/TaubinFilter.h"
#include "filters/VertexStage.h"
#include "mesh/MeshAdjacent.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/Shapes.h"

namespace filterfixtures {

// A mesh with its adjacency and normals, its points jittered along each axis
// by N(0, jitter) draws of one seed, normals recomputed.
inline void Make(CMeshAdjacent& m, const shapes::Shape& s, float jitter = 0.0f, unsigned seed = 1)
{
    fixtures::Adopt(m, s);
    m.BuildAdjacency();
    m.ComputeNormals();
    if (jitter == 0.0f) return;
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.0f, jitter);
    for (int i = 0; i < m.nPoints; ++i) {
        m.pPoints[i].x += d(rng);
        m.pPoints[i].y += d(rng);
        m.pPoints[i].z += d(rng);
    }
    m.ComputeNormals();
}

inline void Make(CMeshAdjacent& m, const std::vector<Vector>& points, const fixtures::Faces& faces)
{
    fixtures::Adopt(m, points, faces);
    m.BuildAdjacency();
    m.ComputeNormals();
}

// Quads and lone triangles: a 3 x 3 grid of bent quads, a triangle hanging
// on one quad's edge, one touching a corner only and one far away.
inline void QuadsAndLoneTriangles(CMeshAdjacent& m)
{
    std::vector<Vector> pts;
    for (int y = 0; y <= 3; ++y)
        for (int x = 0; x <= 3; ++x) pts.emplace_back(float(x), float(y), 0.1f * float((x * 7 + y * 3) % 4));
    auto at = [](int x, int y) { return uint32_t(4 * y + x); };
    fixtures::Faces faces;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) faces.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
    pts.emplace_back(0.5f, -1.0f, 0.3f);  // 16: below quad 0's first side
    faces.push_back({at(1, 0), at(0, 0), 16});
    pts.emplace_back(4.0f, 4.0f, 0.5f);  // 17, 18: touching corner (3, 3) only
    pts.emplace_back(4.5f, 3.2f, 0.2f);
    faces.push_back({at(3, 3), 17, 18});
    pts.emplace_back(9.0f, 9.0f, 1.0f);  // 19 to 21: alone
    pts.emplace_back(10.0f, 9.0f, 1.5f);
    pts.emplace_back(9.0f, 10.5f, 1.0f);
    faces.push_back({19, 20, 21});
    Make(m, pts, faces);
}

// Two shapes as one mesh, the second's indices after the first's points.
inline shapes::Shape Joined(shapes::Shape a, const shapes::Shape& b, float shiftX)
{
    const uint32_t base = static_cast<uint32_t>(a.Points());
    for (std::size_t i = 0; i < b.xyz.size(); ++i) a.xyz.push_back(b.xyz[i] + (i % 3 == 0 ? shiftX : 0.0f));
    for (uint32_t t : b.tri) a.tri.push_back(t + base);
    return a;
}

// All triangles around one raised vertex, rim wavy.
inline shapes::Shape Fan(int spokes)
{
    shapes::Shape s;
    s.xyz = {0.0f, 0.0f, 0.3f};
    for (int k = 0; k < spokes; ++k) {
        const float a = 6.2831853f * float(k) / float(spokes);
        s.xyz.insert(s.xyz.end(), {std::cos(a), std::sin(a), 0.2f * std::sin(3.0f * a)});
        s.tri.insert(s.tri.end(), {0u, uint32_t(1 + k), uint32_t(1 + (k + 1) % spokes)});
    }
    return s;
}

// A closed sphere-like mesh: the cube's points pushed onto the unit sphere.
inline shapes::Shape Ball(int n)
{
    shapes::Shape s = shapes::Cube(n);
    for (std::size_t i = 0; i < s.xyz.size(); i += 3) {
        const float x = s.xyz[i], y = s.xyz[i + 1], z = s.xyz[i + 2];
        const float r = std::sqrt(x * x + y * y + z * z);
        s.xyz[i] = x / r;
        s.xyz[i + 1] = y / r;
        s.xyz[i + 2] = z / r;
    }
    return s;
}

// Positions (all twelve floats of every point) and face normals, bit for bit.
inline bool SameBits(const CMesh& a, const CMesh& b, std::string* why)
{
    if (a.nPoints != b.nPoints || a.nFaces != b.nFaces) {
        *why = "counts differ";
        return false;
    }
    if (std::memcmp(a.pPoints, b.pPoints, std::size_t(a.nPoints) * sizeof(POINT_PLY)) != 0) {
        for (int i = 0; i < a.nPoints; ++i)
            if (std::memcmp(&a.pPoints[i], &b.pPoints[i], sizeof(POINT_PLY)) != 0) {
                *why = "point " + std::to_string(i) + " differs";
                break;
            }
        return false;
    }
    for (int f = 0; f < a.nFaces; ++f) {
        const float x[3] = {a.pFaces[f].nx, a.pFaces[f].ny, a.pFaces[f].nz};
        const float y[3] = {b.pFaces[f].nx, b.pFaces[f].ny, b.pFaces[f].nz};
        if (std::memcmp(x, y, sizeof x) != 0) {
            *why = "face normal " + std::to_string(f) + " differs";
            return false;
        }
    }
    return true;
}

// Every filter of this layer by its plain and its fast path.
struct FilterPaths {
    const char* name;
    void (*plain)(CMeshAdjacent*);
    void (*fast)(CMeshAdjacent*);
    bool normalFilter;  // moves points only towards the planes of its faces
};

inline std::vector<FilterPaths> AllFilters()
{
    return {
        {"vertex stage", VertexStagePlain, VertexStage, true},
        {"mean", MeanFilterPlain, MeanFilter, true},
        {"bilateral", [](CMeshAdjacent* m) { BilateralFilterPlain(m); }, [](CMeshAdjacent* m) { BilateralFilter(m); }, true},
        {"bilateral sigma_s 0.05", [](CMeshAdjacent* m) { BilateralFilterPlain(m, 0.05f); },
         [](CMeshAdjacent* m) { BilateralFilter(m, 0.05f); }, true},
        {"Taubin", [](CMeshAdjacent* m) { TaubinFilterPlain(m); }, [](CMeshAdjacent* m) { TaubinFilter(m); }, false},
        {"Laplacian 0.3", [](CMeshAdjacent* m) { LaplacianFilterPlain(m, 0.3f); },
         [](CMeshAdjacent* m) { LaplacianFilter(m, 0.3f); }, false},
    };
}

} // namespace filterfixtures

#endif
