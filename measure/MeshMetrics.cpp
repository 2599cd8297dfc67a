/*
 * Measures how far a working mesh has moved from its original and writes the figures as a table or
 * as JSON. MeshComparer computes the original's area and volume at construction; Compare then
 * checks that the meshes match, walks the faces once for angles, area and volume and the points
 * once for displacements. A quantity without a value travels through the struct as NaN, which
 * becomes n/a in the table and null in JSON.
 */
#include "measure/MeshMetrics.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPi = 3.14159265358979323846;

struct D3 {
    double x, y, z;
};

D3 Position(const POINT_PLY& p) { return {p.x, p.y, p.z}; }
D3 Sub(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Cross(const D3& a, const D3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const D3& a) { return std::sqrt(Dot(a, a)); }

bool HasArrays(const CMesh& m) { return m.pPoints && m.pFaces; }

// Calls f(p0, pk, pk1) for every triangle of every face's fan.
template <class F>
void ForEachFanTriangle(const CMesh& mesh, F f)
{
    for (int i = 0; i < mesh.nFaces; ++i) {
        const FACE_PLY& face = mesh.pFaces[i];
        // Tested before pVertex[0] is read, so a face without corners is never dereferenced.
        if (face.nVertex < 3) continue;
        const D3 p0 = Position(mesh.pPoints[face.pVertex[0]]);
        // A face of five corners gives the triangles (0,1,2), (0,2,3) and (0,3,4).
        for (int k = 1; k + 1 < face.nVertex; ++k)
            f(p0, Position(mesh.pPoints[face.pVertex[k]]), Position(mesh.pPoints[face.pVertex[k + 1]]));
    }
}

// A fraction, not a percentage: 1.5 after 2 gives -0.25. With a negative volume before, a positive
// result means a larger magnitude: -3 after -2 gives 0.5.
double RelativeChange(double now, double before)
{
    return before == 0.0 ? kNaN : (now - before) / before;
}

// The format must take exactly one double. The value is formatted on its own first, so that n/a
// and numbers share the same label column.
void Line(std::string& out, const char* label, const char* format, double v)
{
    char buf[128];
    if (std::isnan(v)) std::snprintf(buf, sizeof buf, "  %-22s: n/a\n", label);
    else {
        char value[64];
        std::snprintf(value, sizeof value, format, v);
        std::snprintf(buf, sizeof buf, "  %-22s: %s\n", label, value);
    }
    out += buf;
}

} // namespace

double SurfaceArea(const CMesh& mesh)
{
    if (!HasArrays(mesh)) return 0.0;
    double sum = 0.0;
    ForEachFanTriangle(mesh, [&sum](const D3& a, const D3& b, const D3& c) {
        sum += 0.5 * Length(Cross(Sub(b, a), Sub(c, a)));
    });
    return sum;
}

double EnclosedVolume(const CMesh& mesh)
{
    if (!HasArrays(mesh)) return 0.0;
    double sum = 0.0;
    ForEachFanTriangle(mesh, [&sum](const D3& a, const D3& b, const D3& c) {
        // Six times the signed volume of the tetrahedron from the origin to the triangle: corners
        // at (1,0,0), (0,1,0) and (0,0,1) give 1, hence 1/6 after the division. On a closed
        // surface the parts outside it cancel.
        sum += Dot(a, Cross(b, c));
    });
    return sum / 6.0;
}

bool CompareMeshes(const CMesh& original, const CMesh& working, MeshMetrics* out)
{
    return MeshComparer(original).Compare(working, out);
}

MeshComparer::MeshComparer(const CMesh& original)
    : original_(original), area_(SurfaceArea(original)), volume_(EnclosedVolume(original))
{
}

bool MeshComparer::Compare(const CMesh& working, MeshMetrics* out) const
{
    const CMesh& original = original_;
    if (!HasArrays(original) || !HasArrays(working)) return false;
    // The corner numbers themselves are not compared; that they agree is for the caller to ensure.
    if (original.nPoints != working.nPoints || original.nFaces != working.nFaces) return false;
    for (int i = 0; i < original.nFaces; ++i)
        if (original.pFaces[i].nVertex != working.pFaces[i].nVertex) return false;

    MeshMetrics m;
    m.vertices = original.nPoints;
    m.faces = original.nFaces;

    // One walk over the faces for the angles and the working copy's area and
    // volume; each sum keeps the order of its own loop in SurfaceArea and
    // EnclosedVolume, so the figures are theirs bit for bit.
    double angleSum = 0.0, area = 0.0, volume = 0.0;
    // Files list faces in no useful order, so the corners' points are far
    // apart in memory: they are asked for a few faces ahead. Only a hint;
    // the figures do not depend on it.
    const int ahead = 16;
    for (int i = 0; i < original.nFaces; ++i) {
        if (i + ahead < working.nFaces) {
            const FACE_PLY& later = working.pFaces[i + ahead];
            for (int k = 0; k < later.nVertex && k < 3; ++k) __builtin_prefetch(&working.pPoints[later.pVertex[k]]);
        }
        const FACE_PLY& a = original.pFaces[i];
        const FACE_PLY& b = working.pFaces[i];
        const D3 na{a.nx, a.ny, a.nz};
        const D3 nb{b.nx, b.ny, b.nz};
        // The normals need not have unit length, since both arguments of atan2 carry the same
        // factor: (0,0,1) against (0,0,-2) gives atan2(0, -2), 180 degrees. A normal holding NaN
        // passes this test and makes the mean NaN.
        if (Dot(na, na) != 0.0 && Dot(nb, nb) != 0.0) {
            // atan2 of sine and cosine keeps small angles exact where acos of
            // the dot product would round them to 0, and needs no clamping.
            const double angle = std::atan2(Length(Cross(na, nb)), Dot(na, nb)) * (180.0 / kPi);
            angleSum += angle;
            // Once the maximum is NaN it stays so, because no later angle compares greater than
            // NaN.
            if (std::isnan(angle) || angle > m.normalAngleMaxDeg) m.normalAngleMaxDeg = angle;
            ++m.facesCompared;
        }
        // Comes after the angle: a face with too few corners for a triangle still has its stored
        // normals compared.
        if (b.nVertex < 3) continue;
        const D3 p0 = Position(working.pPoints[b.pVertex[0]]);
        for (int k = 1; k + 1 < b.nVertex; ++k) {
            const D3 p1 = Position(working.pPoints[b.pVertex[k]]);
            const D3 p2 = Position(working.pPoints[b.pVertex[k + 1]]);
            // Keep these two expressions in step with SurfaceArea and EnclosedVolume: an unmoved
            // copy shows a change of exactly 0 only while both sides round alike.
            area += 0.5 * Length(Cross(Sub(p1, p0), Sub(p2, p0)));
            volume += Dot(p0, Cross(p1, p2));
        }
    }
    m.normalAngleMeanDeg = m.facesCompared ? angleSum / m.facesCompared : kNaN;
    // The maximum would otherwise keep its initial 0 and read as perfect agreement.
    if (!m.facesCompared) m.normalAngleMaxDeg = kNaN;

    double squares = 0.0;
    for (int i = 0; i < original.nPoints; ++i) {
        // Points are paired by index, not by nearness.
        const double d = Length(Sub(Position(working.pPoints[i]), Position(original.pPoints[i])));
        squares += d * d;
        if (std::isnan(d) || d > m.displacementMax) m.displacementMax = d;
    }
    // Two points moved by 3 and 4 give sqrt(25 / 2), about 3.54.
    m.displacementRms = m.vertices ? std::sqrt(squares / m.vertices) : kNaN;
    if (!m.vertices) m.displacementMax = kNaN;

    m.areaOriginal = area_;
    m.area = area;
    m.areaChange = RelativeChange(m.area, m.areaOriginal);
    m.volumeOriginal = volume_;
    // Divided before the relative change is taken, since volume_ already holds the sixth.
    m.volume = volume / 6.0;
    m.volumeChange = RelativeChange(m.volume, m.volumeOriginal);
    *out = m;
    return true;
}

std::string MetricNumber(double v)
{
    if (!std::isfinite(v)) return "null";
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room. to_chars writes no terminating zero, hence the string built from a range.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string FormatMetricsTable(const MeshMetrics& m)
{
    std::string out = "Metrics, working copy against the original\n";
    char buf[128];
    std::snprintf(buf, sizeof buf, "  %-22s: %d of %d\n", "faces compared", m.facesCompared, m.faces);
    out += buf;
    Line(out, "normal angle, mean", "%.6f deg", m.normalAngleMeanDeg);
    Line(out, "normal angle, max", "%.6f deg", m.normalAngleMaxDeg);
    Line(out, "displacement, RMS", "%.6e", m.displacementRms);
    Line(out, "displacement, max", "%.6e", m.displacementMax);
    // NaN times 100 is still NaN, so a missing change reaches Line as n/a.
    Line(out, "surface area, change", "%+.6f %%", m.areaChange * 100.0);
    Line(out, "volume, change", "%+.6f %%", m.volumeChange * 100.0);
    return out;
}

std::string FormatMetricsJson(const MeshMetrics& m)
{
    std::string out = "{";
    ForEachMetric(m, [&out](const char* key, double value, bool isCount) {
        if (out.size() > 1) out += ",";
        out += std::string("\"") + key + "\":";
        // The counts come from int fields, so they pass through double exactly and are never NaN
        // here.
        out += isCount ? std::to_string(static_cast<long long>(value)) : MetricNumber(value);
    });
    out += "}\n";
    return out;
}
