/*
 * Builds triangle meshes in memory, reorders them, and hands them on as C arrays or a PLY file. A
 * Shape holds three floats a point in xyz and three point indices a face in tri, and the grid,
 * torus and cube builders append to both, adding two triangles a cell through Quad. The reordering
 * functions leave their input alone and return a renumbered copy, while Subdivided refines a
 * coarse torus in place, level by level. Random choices come from an mt19937 seeded by the caller
 * and drawn in a fixed order, and hash maps serve for lookup without their iteration order
 * reaching a result, so a seed keeps giving the same connectivity.
 */
#include "tests/support/Shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unordered_map>
#include <utility>

namespace shapes {

namespace {

const double kPi = 3.14159265358979323846;

// Fisher-Yates on mt19937's raw draws, which the standard fixes, unlike
// std::shuffle's use of them: the same meshes from every standard library.
template <typename T>
void Shuffle(std::vector<T>& v, std::mt19937& random)
{
    // One draw is spent for each i from the size down to 2, so an empty or one-element vector
    // leaves the generator untouched. Later draws depend on that count.
    for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[random() % i]);
}

void Quad(Shape& s, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // a b c d counter-clockwise: split along a-c.
    s.tri.insert(s.tri.end(), {a, b, c, a, c, d});
}

} // namespace

// Points lie row by row over the unit square at z = 0, with faces turned towards +z. Both counts
// must be at least 1, since they divide the coordinates.
Shape Grid(int nx, int ny)
{
    Shape s;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            s.xyz.insert(s.xyz.end(), {static_cast<float>(i) / nx, static_cast<float>(j) / ny, 0.0f});
    // A row holds nx + 1 points. With nx = 2, the first cell's corners are 0, 1, 4, 3, which Quad
    // splits into 0 1 4 and 0 4 3.
    auto at = [nx](int i, int j) { return static_cast<uint32_t>(j * (nx + 1) + i); };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) Quad(s, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    return s;
}

Shape Torus(int nu, int nv, float majorRadius, float minorRadius)
{
    Shape s;
    for (int i = 0; i < nu; ++i) {
        const double u = 2 * kPi * i / nu;
        for (int j = 0; j < nv; ++j) {
            const double v = 2 * kPi * j / nv;
            const double ring = majorRadius + minorRadius * std::cos(v);
            s.xyz.insert(s.xyz.end(), {static_cast<float>(ring * std::cos(u)),
                                       static_cast<float>(ring * std::sin(u)),
                                       static_cast<float>(minorRadius * std::sin(v))});
        }
    }
    // The remainders join the last ring and the last point of a ring back to the first, so the
    // seam has no duplicate points and the surface closes.
    auto at = [nu, nv](int i, int j) { return static_cast<uint32_t>((i % nu) * nv + (j % nv)); };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) Quad(s, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    return s;
}

// The six sides share the points on their common edges and corners, which makes the surface
// closed: n = 2 gives 26 points and 48 triangles, not 54 points.
Shape Cube(int n)
{
    Shape s;
    std::unordered_map<uint64_t, uint32_t> index;
    const uint64_t side = static_cast<uint64_t>(n) + 1;
    auto point = [&](int i, int j, int k) {
        // The lattice coordinates run from 0 to n, so reading them as digits in base n + 1 gives
        // each point a key of its own. Integer keys avoid comparing rounded floats.
        const uint64_t key = (static_cast<uint64_t>(i) * side + j) * side + k;
        auto it = index.find(key);
        if (it != index.end()) return it->second;
        const uint32_t id = static_cast<uint32_t>(s.xyz.size() / 3);
        s.xyz.insert(s.xyz.end(), {2.0f * i / n - 1.0f, 2.0f * j / n - 1.0f, 2.0f * k / n - 1.0f});
        index.emplace(key, id);
        return id;
    };
    // Each side: an origin corner and two axes whose cross product points out.
    struct Side { int o[3]; int u[3]; int v[3]; };
    const Side sides[6] = {
        {{n, 0, 0}, {0, 1, 0}, {0, 0, 1}},  // +x
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},  // -x
        {{0, n, 0}, {0, 0, 1}, {1, 0, 0}},  // +y
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},  // -y
        {{0, 0, n}, {1, 0, 0}, {0, 1, 0}},  // +z
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},  // -z
    };
    for (const Side& f : sides) {
        auto at = [&](int a, int b) {
            return point(f.o[0] + a * f.u[0] + b * f.v[0], f.o[1] + a * f.u[1] + b * f.v[1],
                         f.o[2] + a * f.u[2] + b * f.v[2]);
        };
        // at() may add a point: named in a fixed order, not inside one argument
        // list, whose order of evaluation differs between compilers.
        for (int b = 0; b < n; ++b)
            for (int a = 0; a < n; ++a) {
                // This order also settles the numbering of the points: the first cell of the first
                // side makes p3 point 0 and p0 point 3.
                const uint32_t p3 = at(a, b + 1);
                const uint32_t p2 = at(a + 1, b + 1);
                const uint32_t p1 = at(a + 1, b);
                const uint32_t p0 = at(a, b);
                Quad(s, p0, p1, p2, p3);
            }
    }
    return s;
}

Shape TorusWithFaces(int approxFaces)
{
    // nu = 3 nv keeps the cells roughly square on the default radii.
    int nv = static_cast<int>(std::ceil(std::sqrt(approxFaces / 6.0)));
    if (nv < 3) nv = 3;
    // Starting from 6 nv² faces, rings are dropped while the count stays at or above approxFaces.
    // For 700, nv = 11 and nu = 33 give 726 faces; one ring fewer gives 704, and another would
    // give 682, so nu ends at 32.
    int nu = 3 * nv;
    while (2 * nu * nv > approxFaces && 2 * (nu - 1) * nv >= approxFaces) --nu;
    return Torus(nu, nv);
}

// Renumbers the points, reorders the faces and turns each face's starting corner, leaving the
// geometry and the winding as they were. The draws go to points, then faces, then turns; another
// order would change the mesh a seed gives.
Shape Shuffled(const Shape& s, uint32_t seed)
{
    std::mt19937 random(seed);
    const uint32_t np = static_cast<uint32_t>(s.Points());
    const uint32_t nf = static_cast<uint32_t>(s.Faces());
    std::vector<uint32_t> newIndex(np), faceOrder(nf);
    for (uint32_t i = 0; i < np; ++i) newIndex[i] = i;
    for (uint32_t i = 0; i < nf; ++i) faceOrder[i] = i;
    Shuffle(newIndex, random);
    Shuffle(faceOrder, random);

    Shape out;
    out.xyz.resize(s.xyz.size());
    for (uint32_t i = 0; i < np; ++i)
        for (int k = 0; k < 3; ++k) out.xyz[3 * newIndex[i] + k] = s.xyz[3 * i + k];
    out.tri.reserve(s.tri.size());
    for (uint32_t f : faceOrder) {
        // A rotation of the three corners keeps the face's orientation, which swapping two of them
        // would reverse.
        const uint32_t turn = random() % 3;
        for (uint32_t k = 0; k < 3; ++k) out.tri.push_back(newIndex[s.tri[3 * f + (k + turn) % 3]]);
    }
    return out;
}

namespace {

// Bits of x spread to every third place of the result.
uint64_t SpreadBits(uint32_t x)
{
    // Three axes of 21 bits fill 63 bits of a key, so higher bits are dropped. As an example, 5
    // has bits 0 and 2 set and becomes 65, with bits 0 and 6 set.
    uint64_t v = x & 0x1fffffu;
    v = (v | v << 32) & 0x001f00000000ffffull;
    v = (v | v << 16) & 0x001f0000ff0000ffull;
    v = (v | v << 8) & 0x100f00f00f00f00full;
    v = (v | v << 4) & 0x10c30c30c30c30c3ull;
    v = (v | v << 2) & 0x1249249249249249ull;
    return v;
}

} // namespace

// Sorts the points along a Z-order curve through their bounding box, then the faces by their
// lowest new point index, so that neighbours in space tend to be near in memory. Corner order
// within a face is kept.
Shape ZOrdered(const Shape& s)
{
    const uint32_t np = static_cast<uint32_t>(s.Points());
    const uint32_t nf = static_cast<uint32_t>(s.Faces());
    float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < np; ++i)
        for (int k = 0; k < 3; ++k) {
            const float c = s.xyz[3 * i + k];
            lo[k] = i == 0 ? c : std::min(lo[k], c);
            hi[k] = i == 0 ? c : std::max(hi[k], c);
        }
    std::vector<std::pair<uint64_t, uint32_t>> keyed(np);
    for (uint32_t i = 0; i < np; ++i) {
        uint64_t key = 0;
        for (int k = 0; k < 3; ++k) {
            const double span = double(hi[k]) - double(lo[k]);
            // An axis without extent gives 0 and avoids a division by zero. The cap on the next
            // line puts the largest coordinate, where t is 1, in the last of the 2^21 cells
            // instead of letting it overflow 21 bits.
            const double t = span > 0.0 ? (double(s.xyz[3 * i + k]) - lo[k]) / span : 0.0;
            key |= SpreadBits(static_cast<uint32_t>(std::min(2097151.0, t * 2097152.0))) << k;
        }
        keyed[i] = {key, i};
    }
    // Points with the same key fall back on their old index, the pair's second member, so the
    // order is fully determined.
    std::sort(keyed.begin(), keyed.end());
    std::vector<uint32_t> newIndex(np);
    Shape out;
    out.xyz.resize(s.xyz.size());
    for (uint32_t r = 0; r < np; ++r) {
        newIndex[keyed[r].second] = r;
        for (int k = 0; k < 3; ++k) out.xyz[3 * r + k] = s.xyz[3 * keyed[r].second + k];
    }
    std::vector<std::pair<uint32_t, uint32_t>> faceKeys(nf);
    for (uint32_t f = 0; f < nf; ++f) {
        const uint32_t* c = &s.tri[3 * f];
        // This needs newIndex complete, hence a pass after the points. Faces with the same lowest
        // point keep their old relative order through f.
        faceKeys[f] = {std::min({newIndex[c[0]], newIndex[c[1]], newIndex[c[2]]}), f};
    }
    std::sort(faceKeys.begin(), faceKeys.end());
    out.tri.reserve(s.tri.size());
    for (const auto& key : faceKeys)
        for (int k = 0; k < 3; ++k) out.tri.push_back(newIndex[s.tri[3 * key.second + k]]);
    return out;
}

namespace {

struct Vec3 {
    double x, y, z;
};

Vec3 PointOf(const Shape& s, uint32_t i)
{
    return {s.xyz[3 * i], s.xyz[3 * i + 1], s.xyz[3 * i + 2]};
}

// The cross product is left unnormalised: its direction follows the winding and its length is
// twice the area. The callers use only the signs of dot products.
Vec3 Normal(Vec3 a, Vec3 b, Vec3 c)
{
    const Vec3 u = {b.x - a.x, b.y - a.y, b.z - a.z}, v = {c.x - a.x, c.y - a.y, c.z - a.z};
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

double Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The smaller index goes in the high half, so 7-3 and 3-7 share one key and the two faces of an
// edge meet in one map entry.
uint64_t EdgeKey(uint32_t a, uint32_t b)
{
    return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
}

// Flips about a third of the edges, one at a time in random order, where the
// flip keeps the surface a manifold (no repeated edge, no point left with
// fewer than three faces) and both new triangles face the way the old did.
void FlipEdgesAtRandom(Shape& s, std::mt19937& random)
{
    const size_t nf = s.tri.size() / 3;
    // Counts the faces at each point, one for each corner that names it.
    std::vector<int> valence(s.Points(), 0);
    std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>> faces;  // edge -> its two faces
    for (uint32_t f = 0; f < nf; ++f)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = s.tri[3 * f + k], b = s.tri[3 * f + (k + 1) % 3];
            ++valence[a];
            auto it = faces.find(EdgeKey(a, b));
            if (it == faces.end()) faces.emplace(EdgeKey(a, b), std::make_pair(f, UINT32_MAX));
            else it->second.second = f;
        }
    std::vector<uint64_t> edges;
    for (const auto& e : faces) edges.push_back(e.first);
    // The map's iteration order differs between standard libraries; sorting first gives the
    // shuffle the same start everywhere.
    std::sort(edges.begin(), edges.end());
    Shuffle(edges, random);
    // A third of the edges are tried; those that fail the checks below stay as they are, so fewer
    // may be flipped.
    edges.resize(edges.size() / 3);

    auto slot = [&](uint32_t f, uint32_t v) {
        for (int k = 0; k < 3; ++k)
            if (s.tri[3 * f + k] == v) return k;
        return -1;
    };
    for (uint64_t key : edges) {
        auto it = faces.find(key);
        // An edge with a single face is on a boundary and has no second triangle to flip with.
        if (it == faces.end() || it->second.second == UINT32_MAX) continue;
        const uint32_t f1 = it->second.first, f2 = it->second.second;
        uint32_t a = static_cast<uint32_t>(key >> 32), b = static_cast<uint32_t>(key);
        // Orient: in f1 the edge runs a -> b.
        if (s.tri[3 * f1 + (slot(f1, a) + 1) % 3] != b) std::swap(a, b);
        // c and d are the corners opposite the edge. Finding d after a relies on consistent
        // winding, by which f2 runs the edge b -> a.
        const uint32_t c = s.tri[3 * f1 + (slot(f1, b) + 1) % 3];
        const uint32_t d = s.tri[3 * f2 + (slot(f2, a) + 1) % 3];
        if (c == d || faces.count(EdgeKey(c, d)) || valence[a] <= 3 || valence[b] <= 3) continue;
        // a -> b -> c and b -> a -> d become a -> d -> c and d -> b -> c.
        const Vec3 pa = PointOf(s, a), pb = PointOf(s, b), pc = PointOf(s, c), pd = PointOf(s, d);
        const Vec3 before = Normal(pa, pb, pc);
        const Vec3 n1 = Normal(pa, pd, pc), n2 = Normal(pd, pb, pc);
        // Strict comparisons also refuse a new triangle of zero area, whose dot products are 0.
        if (Dot(n1, before) <= 0 || Dot(n2, before) <= 0 || Dot(n1, n2) <= 0) continue;
        const uint32_t t1[3] = {a, d, c}, t2[3] = {d, b, c};
        std::copy(t1, t1 + 3, &s.tri[3 * f1]);
        std::copy(t2, t2 + 3, &s.tri[3 * f2]);
        // The erase comes before the insertion of c-d, which may rehash the map and invalidate the
        // iterator.
        faces.erase(it);
        --valence[a];
        --valence[b];
        ++valence[c];
        ++valence[d];
        faces[EdgeKey(c, d)] = {f1, f2};
        // The outer edges a-d and b-c change faces: a-d now in f1, b-c in f2.
        auto moveFace = [&](uint32_t u, uint32_t v, uint32_t from, uint32_t to) {
            // Both outer edges are already in the map, so this finds an entry and adds none. Stale
            // faces here would make slot return -1 for a later flip.
            auto& e = faces[EdgeKey(u, v)];
            if (e.first == from) e.first = to;
            else if (e.second == from) e.second = to;
        };
        moveFace(a, d, f2, f1);
        moveFace(b, c, f1, f2);
    }
}

} // namespace

// Makes an irregular coarse torus by edge flips, then splits each face in four per level. For
// 10000, coarse goes to 2500 and 625 with two levels; the torus has 638 faces, and the result 638
// * 16 = 10208.
Shape Subdivided(int approxFaces, uint32_t seed)
{
    // These must equal the radii TorusWithFaces gets by default, or the new points would lie on a
    // different torus from the coarse ones.
    const float major = 1.0f, minor = 0.35f;
    int levels = 0;
    long coarse = approxFaces;
    while (coarse / 4 >= 600) {
        coarse /= 4;
        ++levels;
    }
    std::mt19937 random(seed);
    Shape s = TorusWithFaces(static_cast<int>(coarse));
    FlipEdgesAtRandom(s, random);

    for (int level = 0; level < levels; ++level) {
        // Each edge's middle is made once and shared by the faces on both sides; separate copies
        // would open cracks along the edge.
        std::unordered_map<uint64_t, uint32_t> middle;
        auto mid = [&](uint32_t a, uint32_t b) {
            auto it = middle.find(EdgeKey(a, b));
            if (it != middle.end()) return it->second;
            // The chord's middle, pushed back onto the torus.
            const Vec3 pa = PointOf(s, a), pb = PointOf(s, b);
            const Vec3 m = {(pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2};
            const double ring = std::sqrt(m.x * m.x + m.y * m.y);
            // The nearest point on the circle through the tube's middle; moving out from it by the
            // minor radius, along off, lands on the surface.
            const Vec3 centre = {m.x / ring * major, m.y / ring * major, 0.0};
            const Vec3 off = {m.x - centre.x, m.y - centre.y, m.z};
            const double len = std::sqrt(Dot(off, off));
            const uint32_t id = static_cast<uint32_t>(s.xyz.size() / 3);
            s.xyz.insert(s.xyz.end(), {static_cast<float>(centre.x + off.x / len * minor),
                                       static_cast<float>(centre.y + off.y / len * minor),
                                       static_cast<float>(off.z / len * minor)});
            middle.emplace(EdgeKey(a, b), id);
            return id;
        };
        std::vector<uint32_t> tri;
        tri.reserve(s.tri.size() * 4);
        for (size_t f = 0; f < s.tri.size() / 3; ++f) {
            const uint32_t a = s.tri[3 * f], b = s.tri[3 * f + 1], c = s.tri[3 * f + 2];
            // Each call may append a point, so separate statements fix the numbering.
            const uint32_t ab = mid(a, b);
            const uint32_t bc = mid(b, c);
            const uint32_t ca = mid(c, a);
            // Three corner triangles and the middle one, all wound like the parent.
            tri.insert(tri.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
        }
        s.tri.swap(tri);
    }
    return s;
}

// Hands the caller arrays to release with FreeArrays; each face owns a separate block of three
// indices. Failed allocations abort.
void ToArrays(const Shape& s, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces)
{
    const int np = s.Points(), nf = s.Faces();
    // At least one element is asked for, because calloc may return null for a size of zero and an
    // empty shape would then look like a failure.
    POINT_PLY* p = static_cast<POINT_PLY*>(std::calloc(np ? np : 1, sizeof(POINT_PLY)));
    FACE_PLY* f = static_cast<FACE_PLY*>(std::calloc(nf ? nf : 1, sizeof(FACE_PLY)));
    if (!p || !f) std::abort();
    for (int i = 0; i < np; ++i) {
        p[i].x = s.xyz[3 * i];
        p[i].y = s.xyz[3 * i + 1];
        p[i].z = s.xyz[3 * i + 2];
    }
    for (int i = 0; i < nf; ++i) {
        f[i].nVertex = 3;
        f[i].pVertex = static_cast<uint32_t*>(std::malloc(3 * sizeof(uint32_t)));
        if (!f[i].pVertex) std::abort();
        std::memcpy(f[i].pVertex, &s.tri[3 * i], 3 * sizeof(uint32_t));
    }
    *nPoints = np;
    *points = p;
    *nFaces = nf;
    *faces = f;
}

// nFaces must be the count ToArrays gave, as the index blocks are freed one by one before the
// array that points to them. Null arrays are accepted.
void FreeArrays(int nFaces, POINT_PLY* points, FACE_PLY* faces)
{
    std::free(points);
    if (faces)
        for (int i = 0; i < nFaces; ++i) std::free(faces[i].pVertex);
    std::free(faces);
}

// Returns the writer's result; the temporary arrays are released whether or not it succeeded.
bool Write(const Shape& s, const char* path, PlyWriteFormat format)
{
    int np, nf;
    POINT_PLY* p;
    FACE_PLY* f;
    ToArrays(s, &np, &p, &nf, &f);
    const bool ok = PLY_WritePly(path, np, p, nf, f, format, false);
    FreeArrays(nf, p, f);
    return ok;
}

} // namespace shapes
