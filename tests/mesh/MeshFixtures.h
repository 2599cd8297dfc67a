#ifndef TORVANE_TESTS_MESH_MESHFIXTURES_H
#define TORVANE_TESTS_MESH_MESHFIXTURES_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/Shapes.h"
#include "geometry/Vector.h"
#include "support/EightLanes.h"
#include "mesh/Mesh.h"
#include "ply/readPLY.h"

// Defined in builds with AddressSanitizer, whose allocator and slower code
// some tests must allow for.
#if defined(__SANITIZE_ADDRESS__)
#define TORVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVANE_SANITIZED 1
#endif
#endif

namespace fixtures {

using Faces = std::vector<std::vector<uint32_t>>;

// Hands malloc'd arrays to an empty mesh the way ReadPly does: one block per
// face index list, every field the positions do not give left zero.
inline void Adopt(CMesh& m, const std::vector<Vector>& points, const Faces& faces)
{
    POINT_PLY* p = static_cast<POINT_PLY*>(std::calloc(points.size() + 1, sizeof(POINT_PLY)));
    FACE_PLY* f = static_cast<FACE_PLY*>(std::calloc(faces.size() + 1, sizeof(FACE_PLY)));
    if (!p || !f) std::abort();
    for (std::size_t i = 0; i < points.size(); ++i) {
        p[i].x = points[i].x;
        p[i].y = points[i].y;
        p[i].z = points[i].z;
    }
    for (std::size_t i = 0; i < faces.size(); ++i) {
        f[i].nVertex = static_cast<uint8_t>(faces[i].size());
        f[i].pVertex = static_cast<uint32_t*>(std::malloc(faces[i].size() * sizeof(uint32_t) + 1));
        if (!f[i].pVertex) std::abort();
        std::memcpy(f[i].pVertex, faces[i].data(), faces[i].size() * sizeof(uint32_t));
    }
    m.nPoints = static_cast<int>(points.size());
    m.pPoints = p;
    m.nFaces = static_cast<int>(faces.size());
    m.pFaces = f;
}

inline void Adopt(CMesh& m, const shapes::Shape& s)
{
    shapes::ToArrays(s, &m.nPoints, &m.pPoints, &m.nFaces, &m.pFaces);
}

inline Faces FacesOf(const CMesh& m)
{
    Faces out;
    for (int i = 0; i < m.nFaces; ++i)
        out.emplace_back(m.pFaces[i].pVertex, m.pFaces[i].pVertex + m.pFaces[i].nVertex);
    return out;
}

// Random connectivity that stresses the adjacency rules: few points so that
// faces share corners and edges often, repeated faces, quads and pentagons,
// and (unless distinctCorners) faces that name one vertex twice.
inline Faces RandomFaces(std::mt19937& rng, int nPoints, int nFaces, bool distinctCorners = false)
{
    std::uniform_int_distribution<int> point(0, nPoints - 1);
    std::uniform_int_distribution<int> pick(0, 99);
    Faces faces;
    for (int i = 0; i < nFaces; ++i) {
        const int kind = pick(rng);
        if (kind < 10 && !faces.empty()) {
            faces.push_back(faces[std::uniform_int_distribution<int>(0, int(faces.size()) - 1)(rng)]);
            continue;
        }
        const int corners = kind < 70 ? 3 : kind < 90 ? 4 : 5;
        std::vector<uint32_t> f;
        while (static_cast<int>(f.size()) < corners) {
            const uint32_t v = static_cast<uint32_t>(point(rng));
            bool repeat = false;
            for (uint32_t w : f) repeat = repeat || w == v;
            if (!repeat || !distinctCorners) f.push_back(v);
        }
        faces.push_back(f);
    }
    return faces;
}

inline std::vector<Vector> RandomPoints(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<Vector> pts;
    for (int i = 0; i < n; ++i) pts.emplace_back(u(rng), u(rng), u(rng));
    return pts;
}

inline bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The lane widths whose paths the tests hold to one result: four (false),
// and eight where the processor has them.
inline std::vector<bool> EightLaneChoices()
{
    if (ProcessorHasEightLanes()) return {false, true};
    return {false};
}

// Takes the eight-lane paths or not until the end of the scope.
class EightLanesFor {
public:
    explicit EightLanesFor(bool eight) : was(EightLanesInUse()) { EightLanesInUse() = eight; }
    ~EightLanesFor() { EightLanesInUse() = was; }
    EightLanesFor(const EightLanesFor&) = delete;
    EightLanesFor& operator=(const EightLanesFor&) = delete;

private:
    bool was;
};

} // namespace fixtures

#endif
