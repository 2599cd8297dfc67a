/*
 * Builds indexed triangle meshes and turns them into the point and face arrays that the PLY writer
 * takes. The generators append vertex coordinates to xyz, three floats a vertex, and vertex
 * indices to tri through Quad, whose corner order sets which way each surface faces. Write ties
 * the rest together: ToArrays copies a Shape into C allocations, PLY_WritePly stores them, and
 * FreeArrays releases them.
 */
#include "examples/shapes/Shapes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace shapes {

namespace {

const double kPi = 3.14159265358979323846;

void Quad(Shape& s, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // a b c d counter-clockwise: split along a-c.
    s.tri.insert(s.tri.end(), {a, b, c, a, c, d});
}

} // namespace

Shape Grid(int nx, int ny)
{
    Shape s;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            s.xyz.insert(s.xyz.end(), {static_cast<float>(i) / nx, static_cast<float>(j) / ny, 0.0f});
    // Rows hold nx + 1 vertices, one more than the cells: for nx = 2, (0, 1) is vertex 3.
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
    // The modulo joins the last ring and the last tube step to the first, so the surface closes
    // without duplicate seam vertices.
    auto at = [nu, nv](int i, int j) { return static_cast<uint32_t>((i % nu) * nv + (j % nv)); };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) Quad(s, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    return s;
}

Shape Cube(int n)
{
    Shape s;
    std::unordered_map<uint64_t, uint32_t> index;
    const uint64_t side = static_cast<uint64_t>(n) + 1;
    auto point = [&](int i, int j, int k) {
        // Lattice coordinates run from 0 to n, so base n + 1 gives each point its own key: for n =
        // 2, (2, 0, 1) becomes 19. Sides meeting at an edge or corner thus share vertices.
        const uint64_t key = (static_cast<uint64_t>(i) * side + j) * side + k;
        auto it = index.find(key);
        if (it != index.end()) return it->second;
        // Taken before the insert, while the vertex count is still the new vertex's index.
        const uint32_t id = static_cast<uint32_t>(s.xyz.size() / 3);
        s.xyz.insert(s.xyz.end(), {2.0f * i / n - 1.0f, 2.0f * j / n - 1.0f, 2.0f * k / n - 1.0f});
        index.emplace(key, id);
        return id;
    };
    // Each side: an origin corner and two axes whose cross product points out.
    struct Side { int o[3]; int u[3]; int v[3]; };
    // For +x, (0,1,0) ^ (0,0,1) is (1,0,0); swapping u and v would turn that side's triangles
    // inward.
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
        for (int b = 0; b < n; ++b)
            for (int a = 0; a < n; ++a) Quad(s, at(a, b), at(a + 1, b), at(a + 1, b + 1), at(a, b + 1));
    }
    return s;
}

// Rounding nv up makes the first count at least approxFaces; nu then shrinks while the count stays
// there. For 100, nv = 5 and nu falls from 15 to 10, giving exactly 100 triangles.
Shape TorusWithFaces(int approxFaces)
{
    // nu = 3 nv keeps the cells roughly square on the default radii.
    int nv = static_cast<int>(std::ceil(std::sqrt(approxFaces / 6.0)));
    if (nv < 3) nv = 3;
    int nu = 3 * nv;
    while (2 * nu * nv > approxFaces && 2 * (nu - 1) * nv >= approxFaces) --nu;
    return Torus(nu, nv);
}

// The caller owns both arrays and each face's separately allocated index list, and releases them
// with FreeArrays. Allocation failure aborts the process.
void ToArrays(const Shape& s, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces)
{
    const int np = s.Points(), nf = s.Faces();
    // At least one element is requested, because calloc may return null for zero and the check
    // below would abort on an empty shape.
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

// nFaces must be the count from ToArrays; the index lists go before the array that holds their
// pointers.
void FreeArrays(int nFaces, POINT_PLY* points, FACE_PLY* faces)
{
    std::free(points);
    if (faces)
        for (int i = 0; i < nFaces; ++i) std::free(faces[i].pVertex);
    std::free(faces);
}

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
