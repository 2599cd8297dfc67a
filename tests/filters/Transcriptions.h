#ifndef TORVANE_TESTS_FILTERS_TRANSCRIPTIONS_H
#define TORVANE_TESTS_FILTERS_TRANSCRIPTIONS_H

// The filters written again from their formulas, in double, on copies of a
// mesh's positions and normals; the lists from the literal transcription of
// the adjacency build (tests/mesh/Reference.h). The float paths must come
// within a tolerance of these.

#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <vector>

#include "mesh/Mesh.h"
#include "tests/mesh/Reference.h"

namespace transcription {

using V = std::array<double, 3>;

inline V Add(const V& a, const V& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V Sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V Scale(const V& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double Dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline V Cross(const V& a, const V& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Norm(const V& a) { return std::sqrt(Dot(a, a)); }

struct State {
    std::vector<std::vector<uint32_t>> faces;
    std::vector<V> p;  // positions
    std::vector<V> n;  // face normals
    reference::Lists lists;
};

inline State From(const CMesh& m)
{
    State s;
    for (int f = 0; f < m.nFaces; ++f) {
        s.faces.emplace_back(m.pFaces[f].pVertex, m.pFaces[f].pVertex + m.pFaces[f].nVertex);
        s.n.push_back({m.pFaces[f].nx, m.pFaces[f].ny, m.pFaces[f].nz});
    }
    for (int v = 0; v < m.nPoints; ++v) s.p.push_back({m.pPoints[v].x, m.pPoints[v].y, m.pPoints[v].z});
    s.lists = reference::Build(m);
    return s;
}

// Centroid and area of the triangle of a face's first three corners.
inline V Centroid(const State& s, std::size_t f)
{
    const auto& c = s.faces[f];
    return Scale(Add(Add(s.p[c[0]], s.p[c[1]]), s.p[c[2]]), 1.0 / 3.0);
}
inline double Area(const State& s, std::size_t f)
{
    const auto& c = s.faces[f];
    return 0.5 * Norm(Cross(Sub(s.p[c[1]], s.p[c[0]]), Sub(s.p[c[2]], s.p[c[0]])));
}

// The median's candidates: edge neighbours, then the faces around each
// corner not yet seen; the face itself is seen from the start.
inline std::vector<uint32_t> Neighbourhood(const State& s, std::size_t f)
{
    std::vector<uint32_t> out(s.lists.facePolygons[f].begin(), s.lists.facePolygons[f].end());
    std::vector<uint32_t> seen = out;
    seen.push_back(static_cast<uint32_t>(f));
    for (uint32_t v : s.faces[f])
        for (uint32_t g : s.lists.vertexPolygons[v])
            if (std::find(seen.begin(), seen.end(), g) == seen.end()) {
                seen.push_back(g);
                out.push_back(g);
            }
    return out;
}

inline void RecomputeNormals(State& s)
{
    for (std::size_t f = 0; f < s.faces.size(); ++f) {
        const auto& c = s.faces[f];
        const V n = Cross(Sub(s.p[c[1]], s.p[c[0]]), Sub(s.p[c[2]], s.p[c[0]]));
        const double l = Norm(n);
        s.n[f] = l > 0 ? Scale(n, 1.0 / l) : V{0, 0, 0};
    }
}

// p <- p + sum A_f ((c_f - p) . m_f) m_f / sum A_f, with the normals in s.n.
inline void VertexStage(State& s)
{
    std::vector<V> c(s.faces.size());
    std::vector<double> a(s.faces.size());
    for (std::size_t f = 0; f < s.faces.size(); ++f) {
        c[f] = Centroid(s, f);
        a[f] = Area(s, f);
    }
    std::vector<V> moved = s.p;
    for (std::size_t v = 0; v < s.p.size(); ++v) {
        double w = 0;
        V sum{0, 0, 0};
        for (uint32_t f : s.lists.vertexPolygons[v]) {
            w += a[f];
            sum = Add(sum, Scale(s.n[f], a[f] * Dot(Sub(c[f], s.p[v]), s.n[f])));
        }
        if (w > 0) moved[v] = Add(s.p[v], Scale(sum, 1.0 / w));
    }
    s.p = moved;
    RecomputeNormals(s);
}

inline bool Normalised(V* x)
{
    const double l = Norm(*x);
    if (!(l > 0)) return false;
    *x = Scale(*x, 1.0 / l);
    return true;
}

// n_j <- normalise(sum A_f m_f), faces in ascending order, each new normal
// seen by the faces after it; simultaneous instead when asked (for tests
// that must tell the two apart).
inline void Mean(State& s, bool simultaneous = false)
{
    std::vector<double> a(s.faces.size());
    for (std::size_t f = 0; f < s.faces.size(); ++f) a[f] = Area(s, f);
    const std::vector<V> before = s.n;
    for (std::size_t j = 0; j < s.faces.size(); ++j) {
        if (s.lists.facePolygons[j].empty()) continue;
        V sum{0, 0, 0};
        for (uint32_t f : Neighbourhood(s, j)) sum = Add(sum, Scale(simultaneous ? before[f] : s.n[f], a[f]));
        if (Normalised(&sum)) s.n[j] = sum;
    }
    VertexStage(s);
}

// Mean distance between the centroids of edge-adjacent faces.
inline double SigmaC(const State& s)
{
    double sum = 0;
    int pairs = 0;
    for (std::size_t i = 0; i < s.faces.size(); ++i)
        for (uint32_t j : s.lists.facePolygons[i]) {
            sum += Norm(Sub(Centroid(s, i), Centroid(s, j)));
            ++pairs;
        }
    return pairs ? sum / pairs : 0.0;
}

// n_i <- normalise(sum A_j W_c(|c_i - c_j|) W_s(|n_i - n_j|) n_j) from the
// previous normals, W(x) = exp(-x^2 / (2 sigma^2)).
inline void Bilateral(State& s, double sigmaS)
{
    const double sigmaC = SigmaC(s);
    auto W = [](double x, double sigma) { return std::exp(-x * x / (2 * sigma * sigma)); };
    std::vector<V> updated = s.n;
    for (std::size_t i = 0; i < s.faces.size(); ++i) {
        if (s.lists.facePolygons[i].empty()) continue;
        V sum{0, 0, 0};
        for (uint32_t j : Neighbourhood(s, i)) {
            const double w = Area(s, j) * W(Norm(Sub(Centroid(s, i), Centroid(s, j))), sigmaC) *
                             W(Norm(Sub(s.n[i], s.n[j])), sigmaS);
            sum = Add(sum, Scale(s.n[j], w));
        }
        if (Normalised(&sum)) updated[i] = sum;
    }
    s.n = updated;
    VertexStage(s);
}

// p <- p + lambda (mean of the neighbours - p), simultaneously; without
// the normals.
inline void LaplacianStep(State& s, double lambda)
{
    std::vector<V> moved = s.p;
    for (std::size_t v = 0; v < s.p.size(); ++v) {
        const auto& around = s.lists.vertexVertices[v];
        if (around.empty()) continue;
        V mean{0, 0, 0};
        for (uint32_t q : around) mean = Add(mean, s.p[q]);
        mean = Scale(mean, 1.0 / double(around.size()));
        moved[v] = Add(s.p[v], Scale(Sub(mean, s.p[v]), lambda));
    }
    s.p = moved;
}

inline void Laplacian(State& s, double lambda)
{
    LaplacianStep(s, lambda);
    RecomputeNormals(s);
}

// Both steps, then the normals once.
inline void Taubin(State& s, double lambda, double mu)
{
    LaplacianStep(s, lambda);
    LaplacianStep(s, mu);
    RecomputeNormals(s);
}

// The largest coordinate difference of the positions and of the face
// normals between the mesh and the transcription.
inline double PositionGap(const CMesh& m, const State& s)
{
    double gap = 0;
    for (int v = 0; v < m.nPoints; ++v)
        gap = std::max({gap, std::fabs(m.pPoints[v].x - s.p[v][0]), std::fabs(m.pPoints[v].y - s.p[v][1]),
                        std::fabs(m.pPoints[v].z - s.p[v][2])});
    return gap;
}
inline double NormalGap(const CMesh& m, const State& s)
{
    double gap = 0;
    for (int f = 0; f < m.nFaces; ++f)
        gap = std::max({gap, std::fabs(m.pFaces[f].nx - s.n[f][0]), std::fabs(m.pFaces[f].ny - s.n[f][1]),
                        std::fabs(m.pFaces[f].nz - s.n[f][2])});
    return gap;
}

} // namespace transcription

#endif
