#ifndef TORVANE_BENCH_SUPPORT_CROSSPRODUCTFLOOR_H
#define TORVANE_BENCH_SUPPORT_CROSSPRODUCTFLOOR_H

// The floor the filters are measured against: one normalised cross product
// per face over the same mesh, stored in the face records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "geometry/Vector.h"
#include "mesh/Mesh.h"

namespace benchfloor {

inline void Floor(CMesh& m)
{
    const POINT_PLY* pts = m.pPoints;
    for (int i = 0; i < m.nFaces; ++i) {
        FACE_PLY& f = m.pFaces[i];
        const POINT_PLY& a = pts[f.pVertex[0]];
        const POINT_PLY& b = pts[f.pVertex[1]];
        const POINT_PLY& c = pts[f.pVertex[2]];
        const Vector p0(a.x, a.y, a.z);
        Vector n = (Vector(b.x, b.y, b.z) - p0) ^ (Vector(c.x, c.y, c.z) - p0);
        n.normalize();
        f.nx = n.x;
        f.ny = n.y;
        f.nz = n.z;
    }
    benchmark::DoNotOptimize(m.pFaces);
    benchmark::ClobberMemory();
}

// The best of repeated floor passes over at least a twentieth of a second,
// so that a small mesh is timed warm, as the benchmarks that follow run it.
inline double TimeFloor(CMesh& m)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e30, total = 0.0;
    for (int r = 0; r < 7 || total < 0.05; ++r) {
        const auto t0 = Clock::now();
        Floor(m);
        const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
        best = std::min(best, dt);
        total += dt;
    }
    return best;
}

} // namespace benchfloor

#endif
