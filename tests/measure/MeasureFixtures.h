#ifndef TORVANE_TESTS_MEASURE_MEASUREFIXTURES_H
#define TORVANE_TESTS_MEASURE_MEASUREFIXTURES_H

#include <cstdint>
#include <random>
#include <vector>

#include "measure/MeshView.h"
#include "tests/support/Shapes.h"

namespace fixtures {

// A mesh owned by vectors, handed out as a MeshView.
struct OwnedMesh {
    std::vector<POINT_PLY> points;
    std::vector<std::vector<uint32_t>> lists;

    OwnedMesh() = default;
    OwnedMesh(const std::vector<std::vector<float>>& xyz, std::vector<std::vector<uint32_t>> faces)
        : lists(std::move(faces))
    {
        for (const auto& p : xyz) AddPoint(p[0], p[1], p[2]);
    }
    explicit OwnedMesh(const shapes::Shape& s)
    {
        for (int i = 0; i < s.Points(); ++i) AddPoint(s.xyz[3 * i], s.xyz[3 * i + 1], s.xyz[3 * i + 2]);
        for (int f = 0; f < s.Faces(); ++f) lists.push_back({s.tri[3 * f], s.tri[3 * f + 1], s.tri[3 * f + 2]});
    }

    void AddPoint(float x, float y, float z)
    {
        POINT_PLY p{};
        p.x = x;
        p.y = y;
        p.z = z;
        points.push_back(p);
    }

    // Valid until the next change of the vectors.
    MeshView View() const
    {
        faces.clear();
        for (const auto& l : lists) {
            FACE_PLY f{};
            f.nVertex = static_cast<uint8_t>(l.size());
            f.pVertex = const_cast<uint32_t*>(l.data());
            faces.push_back(f);
        }
        MeshView v;
        v.nPoints = static_cast<int>(points.size());
        v.points = points.data();
        v.nFaces = static_cast<int>(faces.size());
        v.faces = faces.data();
        return v;
    }

private:
    mutable std::vector<FACE_PLY> faces;
};

// The same mesh with every point moved at random by up to amplitude along
// each axis, as a denoiser's result lies near its ground truth.
inline OwnedMesh Noisy(const OwnedMesh& m, float amplitude, uint32_t seed)
{
    OwnedMesh out = m;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    for (POINT_PLY& p : out.points) {
        p.x += u(random);
        p.y += u(random);
        p.z += u(random);
    }
    return out;
}

// Random points and faces of 1 to 6 corners (faces too small for a triangle
// included): enough faces and points that the work splits into parts.
inline OwnedMesh Scattered(std::size_t points, std::size_t faces, unsigned seed)
{
    OwnedMesh m;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-3.0f, 5.0f);
    for (std::size_t i = 0; i < points; ++i) m.AddPoint(u(random), u(random), 0.5f * u(random));
    std::uniform_int_distribution<uint32_t> point(0, static_cast<uint32_t>(points - 1)), corners(1, 6);
    for (std::size_t f = 0; f < faces; ++f) {
        m.lists.emplace_back(corners(random));
        for (uint32_t& c : m.lists.back()) c = point(random);
    }
    return m;
}

} // namespace fixtures

#endif
