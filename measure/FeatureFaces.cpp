#include "measure/FeatureFaces.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "measure/Parts.h"
#include "support/InParallel.h"

namespace {

bool HasSide(const FaceLists& lists, uint32_t g, uint32_t u, uint32_t v)
{
    const uint32_t* c = lists.Of(g);
    const std::size_t n = lists.Corners(g);
    for (std::size_t k = 0; k < n; ++k) {
        const uint32_t a = c[k], b = c[k + 1 < n ? k + 1 : 0];
        if ((a == u && b == v) || (a == v && b == u)) return true;
    }
    return false;
}

bool HasNormal(const Vec3d& n) { return n.x != 0.0 || n.y != 0.0 || n.z != 0.0; }

// Whether the dihedral angle between two unit normals exceeds the limit:
// acos only where the dot product is within 1e-9 of the limit's cosine,
// elsewhere the comparison cannot come out otherwise.
struct Sharp {
    double angleDeg, cosine;

    bool operator()(const Vec3d& a, const Vec3d& b) const
    {
        const double d = Dot(a, b);
        if (d > cosine + 1e-9) return false;
        if (d < cosine - 1e-9) return true;
        return AngleBetweenDeg(a, b) > angleDeg;
    }
};

// Whether two of faces, all on one edge, make a sharp pair.
bool HasSharpPair(const uint32_t* faces, std::size_t n, const Vec3d* normals, const Sharp& sharp)
{
    for (std::size_t x = 0; x < n; ++x) {
        if (!HasNormal(normals[faces[x]])) continue;
        for (std::size_t y = x + 1; y < n; ++y)
            if (HasNormal(normals[faces[y]]) && sharp(normals[faces[x]], normals[faces[y]])) return true;
    }
    return false;
}

// Several threads may flag one face (the faces of an edge at the end of one
// thread's points and the start of another's); the flag only ever becomes 1.
void Flag(uint8_t* flag) { __atomic_store_n(flag, uint8_t(1), __ATOMIC_RELAXED); }

// The edges at one point, each at its lower end: the sides from p to a
// higher point q of the faces in p's star, gathered by q, are the edges at p
// with their faces. Each face's corners are read once per corner rather than
// once per side and star face.
class EdgesAtPoints {
public:
    EdgesAtPoints(const FaceLists& lists, const PointStars& stars, const Vec3d* normals, const Sharp& sharp,
                  uint8_t* flags)
        : lists_(lists), stars_(stars), normals_(normals), sharp_(sharp), flags_(flags)
    {
    }

    void At(uint32_t p)
    {
        sides_.clear();
        uint32_t previous = ~0u;
        for (const uint32_t *a = stars_.First(p), *aEnd = stars_.Last(p); a != aEnd; ++a) {
            const uint32_t g = *a;
            if (g == previous) continue;  // a face that names p twice
            previous = g;
            const uint32_t* c = lists_.Of(g);
            const std::size_t corners = lists_.Corners(g);
            if (corners == 3 && (c[0] == p) + (c[1] == p) + (c[2] == p) == 1) {
                // Most faces: the two other corners, chosen without branches
                // (which corner is p is anyone's guess).
                const uint32_t x = c[0] == p ? c[1] : c[0], y = c[2] == p ? c[1] : c[2];
                if (x > p) sides_.emplace_back(x, g);
                if (y > p) sides_.emplace_back(y, g);
                continue;
            }
            for (std::size_t i = 0; i < corners; ++i) {
                if (c[i] != p) continue;
                // No remainder: a division costs more than the rest of the step.
                const uint32_t before = c[i ? i - 1 : corners - 1], after = c[i + 1 < corners ? i + 1 : 0];
                if (before > p) sides_.emplace_back(before, g);
                if (after > p) sides_.emplace_back(after, g);
            }
        }
        // The sides to each q together: a star is a handful of faces, and a
        // pass for each side over those after it (mostly not the same q, a
        // branch well predicted) costs less than sorting them.
        done_.assign(sides_.size(), 0);
        for (std::size_t i = 0; i < sides_.size(); ++i) {
            if (done_[i]) continue;
            onEdge_.clear();
            onEdge_.push_back(sides_[i].second);
            for (std::size_t j = i + 1; j < sides_.size(); ++j)
                if (sides_[j].first == sides_[i].first) {
                    done_[j] = 1;
                    if (onEdge_.back() != sides_[j].second) onEdge_.push_back(sides_[j].second);
                }
            if (onEdge_.size() >= 2 && HasSharpPair(onEdge_.data(), onEdge_.size(), normals_, sharp_))
                for (const uint32_t g : onEdge_) Flag(flags_ + g);
        }
    }

private:
    const FaceLists& lists_;
    const PointStars& stars_;
    const Vec3d* normals_;
    const Sharp& sharp_;
    uint8_t* flags_;
    std::vector<std::pair<uint32_t, uint32_t>> sides_;  // (q, face)
    std::vector<uint32_t> onEdge_;
    std::vector<uint8_t> done_;
};

} // namespace

std::vector<uint8_t> FindFeatureFaces(const FaceLists& lists, const PointStars& stars, const Vec3d* normals,
                                      double featureAngleDeg, PointNumbers numbers)
{
    const std::size_t n = lists.Faces(), points = stars.Points();
    std::vector<uint8_t> feature(n, 0);
    const Sharp sharp{featureAngleDeg, std::cos(featureAngleDeg * (3.14159265358979323846 / 180.0))};
    uint8_t* flags = feature.data();
    // Points numbered along the surface are taken in their numbers' order;
    // others each at the first face of its star, in the faces' order, which
    // keeps the walk coherent whatever the numbers.
    if (numbers == PointNumbers::spatial) {
        InParallelRanges(points, kMeasureItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
            EdgesAtPoints edges(lists, stars, normals, sharp, flags);
            for (std::size_t p = begin; p < end; ++p) edges.At(static_cast<uint32_t>(p));
        });
    } else {
        InParallelRanges(n, kMeasureItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
            EdgesAtPoints edges(lists, stars, normals, sharp, flags);
            for (std::size_t k = begin; k < end; ++k) {
                const std::size_t corners = lists.Corners(k);
                if (corners < 3) continue;
                const uint32_t* c = lists.Of(k);
                for (std::size_t i = 0; i < corners; ++i) {
                    const uint32_t p = c[i];
                    if (p >= points || stars.Empty(p) || *stars.First(p) != k) continue;
                    if (std::find(c, c + i, p) == c + i) edges.At(p);  // once when k names p twice
                }
            }
        });
    }
    // A face of two corners is in no star, yet lies on the edge between its
    // corners: a feature face when the faces of that edge make a sharp pair.
    InParallelRanges(n, kMeasureItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
        std::vector<uint32_t> onEdge;
        for (std::size_t k = begin; k < end; ++k) {
            if (lists.Corners(k) != 2) continue;
            const uint32_t u = lists.Of(k)[0], v = lists.Of(k)[1];
            if (u == v) continue;
            onEdge.clear();
            for (const uint32_t *a = stars.First(u), *aEnd = stars.Last(u); a != aEnd; ++a)
                if ((onEdge.empty() || onEdge.back() != *a) && HasSide(lists, *a, u, v)) onEdge.push_back(*a);
            if (HasSharpPair(onEdge.data(), onEdge.size(), normals, sharp)) flags[k] = 1;
        }
    });
    return feature;
}
