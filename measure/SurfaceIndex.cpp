#include "measure/SurfaceIndex.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <optional>

#include "measure/FourBoxes.h"
#include "measure/PointTriangleDistance.h"
#include "measure/UninitializedArray.h"
#include "measure/Parts.h"
#include "support/InParallel.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// The reach of a search without a bound yet: every box of the tree is
// nearer (its distance is finite), the empty box is not (infinite).
const double kAll = std::numeric_limits<double>::max();
const float kInfF = std::numeric_limits<float>::infinity();

const std::size_t kWide = kFourBoxes;  // children per node
static_assert(kWide == 4, "a triangle's block on level L is its index shifted by 2 (L + 1)");
const uint32_t kNone = std::numeric_limits<uint32_t>::max();

inline double Min(double a, double b) { return MinOf(a, b); }
inline double Max(double a, double b) { return MaxOf(a, b); }

inline double TriangleDistanceSquared(const float* t, const Vec3d& p)
{
    return PointTriangleDistanceSquared(p, {t[0], t[1], t[2]}, {t[3], t[4], t[5]}, {t[6], t[7], t[8]});
}

// 2^-40 of the largest magnitude among the coordinates: far beyond the
// rounding of a distance computed from them (some units of 2^-53), far below
// any distance that matters.
inline double Margin(double largest) { return largest * 0x1p-40; }

// The index's data, which queries read.
struct Tree {
    UninitializedArray<float> corners;  // 9 per triangle: a, b, c
    std::size_t triangles = 0;
    std::vector<std::size_t> first;  // the first triangle of each listed face; faces + 1
    // levels[0] holds the triangles' boxes, kWide to a block; a box of
    // levels[k] bounds block j of levels[k - 1], whose index it is; the last
    // level is one block, the root's children.
    std::vector<UninitializedArray<FourBoxes>> levels;
    std::size_t levelCount = 0;
    double largest = 0.0;  // the largest coordinate magnitude of a corner
};

// One point's search: the best so far and how far a box may lie to matter.
class Query {
public:
    template <class P>
    Query(const Tree& index, const P& q)
        : x_(index), p_(PositionOf(q)), q_{q.x, q.y, q.z},
          margin_(Margin(std::max({index.largest, std::fabs(p_.x), std::fabs(p_.y), std::fabs(p_.z)}))),
          floatBoxes_(std::max({index.largest, std::fabs(p_.x), std::fabs(p_.y), std::fabs(p_.z)}) <= kFourBoxFloatLimit)
    {
    }

    // A distance that the surface is known to come within (a point of it
    // that far away): boxes beyond it need no look.
    void Bound(double d)
    {
        const double reach = d + margin_;
        reach2_ = Min(reach2_, Min(reach * reach, kAll));
    }

    void Consider(std::size_t t)
    {
        const double d2 = TriangleDistanceSquared(x_.corners.data() + 9 * t, p_);
        if (d2 < best2_) {
            best2_ = d2;
            best_ = static_cast<uint32_t>(t);
            Bound(std::sqrt(d2));
        }
    }

    // The triangles of the listed faces [first, last).
    void ConsiderFaces(const uint32_t* first, const uint32_t* last)
    {
        for (; first != last; ++first)
            for (std::size_t t = x_.first[*first]; t < x_.first[*first + 1]; ++t) Consider(t);
    }

    // Every triangle below the blocks of level that could be nearer than
    // the best so far, nearest boxes first; block `first` of them, when it is
    // one, before the others (the block of a triangle known to be near: the
    // walk then finds a tight bound at once). More blocks than kStart are
    // walked from the root instead.
    // boxes, when not null, holds the blocks' own boxes, four to a
    // FourBoxes in the blocks' order (the rest empty): a block whose box lies
    // beyond reach is passed over without a look at its children's.
    static const std::size_t kStart = 256;
    void Walk(uint32_t level, const uint32_t* blocks, std::size_t n, uint32_t first = kNone,
              const FourBoxes* boxes = nullptr)
    {
        if (n > kStart) Walk();
        else WalkFrom(level, blocks, n, first, boxes);
    }

    void Walk()
    {
        const uint32_t root = 0;
        WalkFrom(static_cast<uint32_t>(x_.levelCount - 1), &root, 1, kNone);
    }

    double Best2() const { return best2_; }
    double Distance() const { return std::sqrt(best2_); }
    double Reach() const { return std::sqrt(reach2_); }
    double Reach2() const { return reach2_; }
    uint32_t Nearest() const { return best_; }
    const Vec3d& Position() const { return p_; }

private:
    void WalkFrom(uint32_t level, const uint32_t* blocks, std::size_t n, uint32_t first,
                  const FourBoxes* boxes = nullptr)
    {
        struct Entry {
            double d2;
            uint32_t level, block;
        };
        // Each block taken pushes at most kWide more, one level down.
        Entry stack[kStart + kWide * 64];
        std::size_t top = 0;
        bool listed = false;
        double listedD2 = 0.0;
        if (boxes) {
            for (std::size_t j = 0; j < n; j += kWide) {
                double d2[kWide];
                unsigned near = Boxes(boxes[j / kWide], d2);
                for (; near; near &= near - 1) {
                    const std::size_t i = j + static_cast<unsigned>(__builtin_ctz(near));
                    if (blocks[i] == first) {
                        listed = true;
                        listedD2 = d2[i - j];
                    } else {
                        stack[top++] = {d2[i - j], level, blocks[i]};
                    }
                }
            }
        } else {
            for (std::size_t i = n; i-- > 0;) {
                if (blocks[i] == first) listed = true;
                else stack[top++] = {0.0, level, blocks[i]};
            }
        }
        if (listed) stack[top++] = {listedD2, level, first};
        while (top > 0) {
            const Entry e = stack[--top];
            if (e.d2 > reach2_) continue;
            double d2[kWide];
            unsigned near = Boxes(x_.levels[e.level].data()[e.block], d2);
            if (e.level == 0) {
                // Nearest box first, each box looked at again against the
                // best so far: a near triangle found passes over the rest.
                // The triangles' corners are asked for together, so that
                // their loads overlap.
                for (unsigned rest = near; rest; rest &= rest - 1)
                    __builtin_prefetch(x_.corners.data() + 9 * (e.block * kWide + static_cast<unsigned>(__builtin_ctz(rest))));
                while (near) {
                    unsigned c = static_cast<unsigned>(__builtin_ctz(near));
                    for (unsigned rest = near & (near - 1); rest; rest &= rest - 1) {
                        const unsigned o = static_cast<unsigned>(__builtin_ctz(rest));
                        c = d2[o] < d2[c] ? o : c;
                    }
                    near &= ~(1u << c);
                    if (d2[c] <= reach2_ && e.block * kWide + c != best_) Consider(e.block * kWide + c);
                }
                continue;
            }
            if (!near) continue;
            // The nearest child is taken next, the others after it in any
            // order: a full sort costs more in mispredicted branches than a
            // less strict order costs in boxes.
            unsigned nearest = static_cast<unsigned>(__builtin_ctz(near));
            for (unsigned rest = near & (near - 1); rest; rest &= rest - 1) {
                const unsigned c = static_cast<unsigned>(__builtin_ctz(rest));
                nearest = d2[c] < d2[nearest] ? c : nearest;
            }
            const uint32_t below = e.level - 1, base = static_cast<uint32_t>(e.block * kWide);
            for (unsigned rest = near & ~(1u << nearest); rest; rest &= rest - 1) {
                const unsigned c = static_cast<unsigned>(__builtin_ctz(rest));
                __builtin_prefetch(x_.levels[below].data() + base + c);
                stack[top++] = {d2[c], below, base + c};
            }
            stack[top++] = {d2[nearest], below, base + nearest};
        }
    }

    // The distances to four boxes, or bounds below them: in float steps
    // (twice as many boxes a step) where the coordinates allow.
    unsigned Boxes(const FourBoxes& b, double* d2) const
    {
        return floatBoxes_ ? FourBoxLowerBounds(b, q_, reach2_, d2) : FourBoxDistances(b, p_, reach2_, d2);
    }

    const Tree& x_;
    const Vec3d p_;
    const float q_[3];
    const double margin_;
    const bool floatBoxes_;
    double best2_ = kInf, reach2_ = kAll;
    uint32_t best_ = kNone;
};

// The blocks of level whose boxes come within reach of the box [lo, hi],
// or the root's block when the tree has no more levels: every triangle
// within reach of a point in the box lies below one of them. A box's
// distance to the box is computed in the steps of its distance to a point,
// so never more than that to any point inside.
void BlocksNear(const Tree& x, uint32_t level, const Vec3d& lo, const Vec3d& hi, double reach,
                std::vector<uint32_t>* out)
{
    out->clear();
    const uint32_t root = static_cast<uint32_t>(x.levelCount - 1);
    if (root <= level) {
        out->push_back(0);
        return;
    }
    const double reach2 = Min(reach * reach, kAll);
    const double l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    uint32_t stack[kWide * 64][2];
    std::size_t top = 0;
    stack[top][0] = root;
    stack[top++][1] = 0;
    while (top > 0) {
        --top;
        const uint32_t at = stack[top][0], block = stack[top][1];
        const FourBoxes& b = x.levels[at].data()[block];
        for (std::size_t c = 0; c < kWide; ++c) {
            double sum = 0.0;
            for (int a = 0; a < 3; ++a) {
                const double g = Max(Max(b.lo[a][c] - h[a], l[a] - b.hi[a][c]), 0.0);
                sum = a == 0 ? g * g : sum + g * g;
            }
            if (!(sum <= reach2)) continue;
            const uint32_t child = static_cast<uint32_t>(block * kWide + c);
            if (at == level + 1) {
                out->push_back(child);
            } else {
                stack[top][0] = at - 1;
                stack[top++][1] = child;
            }
        }
    }
}

// The boxes of blocks of level (their parent's children), four to a
// FourBoxes in the blocks' order, the places past the last empty; none when
// level is the root's, which has no box of its own.
void BoxesOf(const Tree& x, uint32_t level, const std::vector<uint32_t>& blocks, std::vector<FourBoxes>* out)
{
    out->clear();
    if (level + 1 >= x.levelCount) return;
    out->resize((blocks.size() + kWide - 1) / kWide);
    const FourBoxes* above = x.levels[level + 1].data();
    for (std::size_t i = 0; i < out->size() * kWide; ++i) {
        FourBoxes& b = (*out)[i / kWide];
        for (int a = 0; a < 3; ++a) {
            b.lo[a][i % kWide] = i < blocks.size() ? above[blocks[i] / kWide].lo[a][blocks[i] % kWide] : kInfF;
            b.hi[a][i % kWide] = i < blocks.size() ? above[blocks[i] / kWide].hi[a][blocks[i] % kWide] : -kInfF;
        }
    }
}

// Points whose star in anchored is not empty are corners of the surface's
// triangles at anchors[i]: the distance to that point bounds theirs.
template <class P>
struct Anchors {
    const P* points = nullptr;
    const PointStars* stars = nullptr;

    bool Has(uint32_t i) const
    {
        return points && stars && i < stars->Points() && !stars->Empty(i);
    }

    bool Bound(uint32_t i, const Vec3d& p, double* d) const
    {
        if (!Has(i)) return false;
        *d = Length(p - PositionOf(points[i]));
        return true;
    }
};

// Runs visit(begin, end) over runs of [0, items) on threads, each thread
// taking the next run when done with one.
template <class Visit>
void InRuns(std::size_t items, std::size_t run, const Visit& visit)
{
    std::atomic<std::size_t> next{0};
    InParallel(ParallelParts(items, 8 * run), [&](std::size_t) {
        for (std::size_t begin; (begin = next.fetch_add(run)) < items;) visit(begin, std::min(items, begin + run));
    });
}

} // namespace

struct SurfaceIndex::Impl : Tree {
    template <class P>
    bool Build(const P* points, const FaceLists& faces, std::string* error);
};

template <class P>
bool SurfaceIndex::Impl::Build(const P* points, const FaceLists& faces, std::string* error)
{
    triangles = 0;
    levelCount = 0;
    const std::size_t n = faces.Faces();
    first.resize(n + 1);
    first[0] = 0;
    // Each part counts its triangles, then numbers its faces' from where the
    // parts before it end.
    const std::size_t parts = ParallelParts(n, kMeasureItemsPerPart);
    std::vector<std::size_t> partStart(parts + 1, 0);
    InParallel(parts, [&](std::size_t p) {
        std::size_t here = 0;
        for (std::size_t k = PartBegin(n, parts, p), end = PartBegin(n, parts, p + 1); k < end; ++k) {
            const std::size_t c = faces.Corners(k);
            here += c >= 3 ? c - 2 : 0;
        }
        partStart[p + 1] = here;
    });
    for (std::size_t p = 0; p < parts; ++p) partStart[p + 1] += partStart[p];
    InParallel(parts, [&](std::size_t p) {
        std::size_t at = partStart[p];
        for (std::size_t k = PartBegin(n, parts, p), end = PartBegin(n, parts, p + 1); k < end; ++k) {
            const std::size_t c = faces.Corners(k);
            at += c >= 3 ? c - 2 : 0;
            first[k + 1] = at;
        }
    });
    const std::size_t count = first[n];
    if (count > std::numeric_limits<uint32_t>::max() - 1) {
        if (error) *error = "more than 2^32 triangles";
        return false;
    }
    corners.Resize(9 * count);
    std::vector<float> partLargest(parts, 0.0f);
    InParallel(parts, [&](std::size_t p) {
        float largestHere = 0.0f;
        for (std::size_t k = PartBegin(n, parts, p), end = PartBegin(n, parts, p + 1); k < end; ++k) {
            // The points lie anywhere in memory: a face ahead asks for its
            // corners now, so that the loads overlap the copy.
            if (k + 8 < end)
                for (const uint32_t* c = faces.Of(k + 8); c != faces.Of(k + 9); ++c) __builtin_prefetch(points + *c);
            const std::size_t c = faces.Corners(k);
            if (c < 3) continue;
            const uint32_t* list = faces.Of(k);
            float* out = corners.data() + 9 * first[k];
            const P& p0 = points[list[0]];
            for (std::size_t i = 1; i + 1 < c; ++i, out += 9) {
                const P& p1 = points[list[i]];
                const P& p2 = points[list[i + 1]];
                const float v[9] = {p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z};
                for (int j = 0; j < 9; ++j) {
                    out[j] = v[j];
                    largestHere = std::max(largestHere, std::fabs(v[j]));
                }
            }
        }
        partLargest[p] = largestHere;
    });
    largest = *std::max_element(partLargest.begin(), partLargest.end());
    triangles = count;
    if (count == 0) return true;

    // The triangles' boxes, then level by level the boxes of the blocks
    // below, each level on threads.
    std::size_t items = count;  // boxes on this level
    for (std::size_t level = 0;; ++level) {
        if (levels.size() <= level) levels.emplace_back();
        const std::size_t blocks = (items + kWide - 1) / kWide;
        levels[level].Resize(blocks);
        FourBoxes* out = levels[level].data();
        const FourBoxes* below = level ? levels[level - 1].data() : nullptr;
        const float* tri = corners.data();
        InParallelRanges(blocks, kMeasureItemsPerPart / 4, 1, [=](std::size_t begin, std::size_t end) {
            for (std::size_t b = begin; b < end; ++b)
                for (std::size_t c = 0; c < kWide; ++c) {
                    const std::size_t box = b * kWide + c;
                    float lo[3] = {kInfF, kInfF, kInfF}, hi[3] = {-kInfF, -kInfF, -kInfF};
                    if (box < items && level == 0) {
                        for (int v = 0; v < 3; ++v)
                            for (int a = 0; a < 3; ++a) {
                                lo[a] = std::min(lo[a], tri[9 * box + 3 * v + a]);
                                hi[a] = std::max(hi[a], tri[9 * box + 3 * v + a]);
                            }
                    } else if (box < items) {
                        const FourBoxes& child = below[box];
                        for (std::size_t k = 0; k < kWide; ++k)
                            for (int a = 0; a < 3; ++a) {
                                lo[a] = std::min(lo[a], child.lo[a][k]);
                                hi[a] = std::max(hi[a], child.hi[a][k]);
                            }
                    }
                    for (int a = 0; a < 3; ++a) {
                        out[b].lo[a][c] = lo[a];
                        out[b].hi[a][c] = hi[a];
                    }
                }
        });
        levelCount = level + 1;
        if (blocks == 1) break;
        items = blocks;
    }
    return true;
}

SurfaceIndex::SurfaceIndex() : impl_(new Impl) {}
SurfaceIndex::~SurfaceIndex() = default;

std::size_t SurfaceIndex::Triangles() const { return impl_->triangles; }

bool SurfaceIndex::Build(const MeshView& mesh, std::string* error)
{
    try {
        return Build(mesh.points, ListFaces(mesh, FacesInZOrder(mesh)), error);
    } catch (const std::bad_alloc&) {
        impl_->triangles = 0;
        impl_->levelCount = 0;
        if (error) *error = "out of memory";
        return false;
    }
}

template <class Points>
bool SurfaceIndex::BuildOrEmpty(const Points* points, const FaceLists& faces, std::string* error)
{
    try {
        return impl_->Build(points, faces, error);
    } catch (const std::bad_alloc&) {
        impl_->triangles = 0;
        impl_->levelCount = 0;
        if (error) *error = "out of memory";
        return false;
    }
}

bool SurfaceIndex::Build(const POINT_PLY* points, const FaceLists& faces, std::string* error)
{
    return BuildOrEmpty(points, faces, error);
}

bool SurfaceIndex::Build(const Point3f* points, const FaceLists& faces, std::string* error)
{
    return BuildOrEmpty(points, faces, error);
}

double SurfaceIndex::Distance(const POINT_PLY& p) const
{
    if (impl_->triangles == 0) return kNaN;
    Query q(*impl_, p);
    q.Walk();
    return q.Distance();
}

namespace {

template <class P>
void DistancesOf(const Tree& x, const P* points, int n, double* out, const std::vector<uint32_t>* order,
                 const P* anchors, const PointStars* anchored)
{
    if (n <= 0) return;
    if (x.triangles == 0) {
        std::fill(out, out + n, kNaN);
        return;
    }
    std::vector<uint32_t> own;
    if (!order) own = PointsInZOrder(points, n);
    const uint32_t* sequence = order ? order->data() : own.data();
    const Anchors<P> anchor{anchors, anchored};
    // Neighbours in the order share the top of their walks: a group's walk
    // lists the blocks one level above the triangles' (16 triangles each)
    // that come within the group's largest bound of the group's box, with
    // their boxes, and each point walks on from those it comes near. A point
    // whose bound is far beyond its group's size, or that has none, walks
    // from the root. (Measured against groups of 8 to 128 and lists one to
    // three levels up.)
    const std::size_t group = 32, frontier = 1;
    InRuns(static_cast<std::size_t>(n), 512, [&](std::size_t begin, std::size_t end) {
        std::vector<uint32_t> near;
        std::vector<FourBoxes> nearBoxes;
        uint32_t hint = kNone;
        for (std::size_t g = begin; g < end; g += group) {
            const std::size_t count = std::min(group, end - g);
            // The points lie anywhere in memory: the next group's are asked
            // for now, so that those loads overlap this group's work.
            for (std::size_t k = g + group; k < std::min(end, g + 2 * group); ++k) {
                __builtin_prefetch(&points[sequence[k]]);
                if (anchors) __builtin_prefetch(&anchors[sequence[k]]);
            }
            std::optional<Query> q[group];
            uint32_t nearby[group];  // a triangle near each point, whose block its walk takes first
            Vec3d lo{kInf, kInf, kInf}, hi{-kInf, -kInf, -kInf};
            for (std::size_t k = 0; k < count; ++k) {
                const uint32_t i = sequence[g + k];
                q[k].emplace(x, points[i]);
                double d;
                nearby[k] = kNone;
                if (anchor.Bound(i, q[k]->Position(), &d)) {
                    q[k]->Bound(d);
                    // A triangle of the anchor's star, whose block holds a
                    // near one; a star of other lists than the index's would
                    // only walk in another order.
                    const uint32_t place = *anchored->First(i);
                    if (place + std::size_t(1) < x.first.size()) nearby[k] = static_cast<uint32_t>(x.first[place]);
                } else if (hint != kNone) {
                    q[k]->Consider(hint);
                } else {
                    q[k]->Walk();
                }
                if (q[k]->Nearest() != kNone) hint = nearby[k] = q[k]->Nearest();
                const Vec3d& p = q[k]->Position();
                lo = {Min(lo.x, p.x), Min(lo.y, p.y), Min(lo.z, p.z)};
                hi = {Max(hi.x, p.x), Max(hi.y, p.y), Max(hi.z, p.z)};
            }
            double least = kInf;
            for (std::size_t k = 0; k < count; ++k) least = Min(least, q[k]->Reach());
            const double cap = 4.0 * (Length(hi - lo) + least);
            double reach = 0.0;
            for (std::size_t k = 0; k < count; ++k)
                if (q[k]->Reach() <= cap) reach = Max(reach, q[k]->Reach());
            BlocksNear(x, frontier, lo, hi, reach, &near);
            const uint32_t level = std::min<uint32_t>(frontier, static_cast<uint32_t>(x.levelCount - 1));
            BoxesOf(x, level, near, &nearBoxes);
            const FourBoxes* boxes = nearBoxes.empty() ? nullptr : nearBoxes.data();
            const unsigned shift = 2 * (level + 1);
            for (std::size_t k = 0; k < count; ++k) {
                const uint32_t t = nearby[k];
                if (q[k]->Reach() <= cap) q[k]->Walk(level, near.data(), near.size(), t == kNone ? kNone : t >> shift, boxes);
                else q[k]->Walk();
                out[sequence[g + k]] = q[k]->Distance();
            }
            hint = q[count - 1]->Nearest();
        }
    });
}

template <class P>
double LargestDistanceOf(const Tree& x, const P* points, int n, double atLeast, const std::vector<uint32_t>* order,
                         const P* anchors, const PointStars* anchored)
{
    if (x.triangles == 0) return kNaN;
    if (n <= 0) return atLeast;
    std::vector<uint32_t> own;
    if (!order) own = PointsInZOrder(points, n);
    const uint32_t* sequence = order ? order->data() : own.data();
    const std::size_t taken = order ? order->size() : static_cast<std::size_t>(n);
    const Anchors<P> anchor{anchors, anchored};

    // The largest squared distance so far, raised by whichever thread finds
    // more; its final value is the largest of all: the point that holds it
    // is never passed over, as each of its bounds is at least its distance,
    // which is at least every value the shared one ever held. A point is
    // passed over as soon as a bound shows it cannot raise it: its anchor's
    // distance (no work), then its anchor's faces' triangles (a few), and
    // only then is the tree walked.
    std::atomic<double> largest2{atLeast * atLeast};
    InRuns(taken, 512, [&](std::size_t begin, std::size_t end) {
        uint32_t hint = kNone;
        for (std::size_t k = begin; k < end; ++k) {
            // The points lie anywhere in memory: those 8 ahead are asked for
            // now, so that the loads overlap the work on the points between.
            if (k + 8 < end) {
                const uint32_t ahead = sequence[k + 8];
                __builtin_prefetch(&points[ahead]);
                if (anchors) __builtin_prefetch(&anchors[ahead]);
                if (anchored && ahead < anchored->Points()) __builtin_prefetch(&anchored->range[2 * std::size_t(ahead)]);
            }
            const uint32_t i = sequence[k];
            double seen = largest2.load(std::memory_order_relaxed);
            Query q(x, points[i]);
            double d;
            if (anchor.Bound(i, q.Position(), &d)) {
                // With the margin: the anchor's triangle, measured, may come
                // out a rounding farther than the anchor itself.
                q.Bound(d);
                if (q.Reach2() <= seen) continue;
                q.ConsiderFaces(anchored->First(i), anchored->Last(i));
            } else if (hint != kNone) {
                q.Consider(hint);
            }
            if (q.Best2() <= seen) continue;
            q.Walk();
            if (q.Nearest() != kNone) hint = q.Nearest();
            const double d2 = q.Best2();
            while (d2 > seen && !largest2.compare_exchange_weak(seen, d2, std::memory_order_relaxed)) {
            }
        }
    });
    return std::max(atLeast, std::sqrt(largest2.load()));
}

} // namespace

void SurfaceIndex::Distances(const POINT_PLY* points, int n, double* out, const std::vector<uint32_t>* order,
                             const POINT_PLY* anchors, const PointStars* anchored) const
{
    DistancesOf(*impl_, points, n, out, order, anchors, anchored);
}

void SurfaceIndex::Distances(const Point3f* points, int n, double* out, const std::vector<uint32_t>* order,
                             const Point3f* anchors, const PointStars* anchored) const
{
    DistancesOf(*impl_, points, n, out, order, anchors, anchored);
}

double SurfaceIndex::LargestDistance(const POINT_PLY* points, int n, double atLeast, const std::vector<uint32_t>* order,
                                     const POINT_PLY* anchors, const PointStars* anchored) const
{
    return LargestDistanceOf(*impl_, points, n, atLeast, order, anchors, anchored);
}

double SurfaceIndex::LargestDistance(const Point3f* points, int n, double atLeast, const std::vector<uint32_t>* order,
                                     const Point3f* anchors, const PointStars* anchored) const
{
    return LargestDistanceOf(*impl_, points, n, atLeast, order, anchors, anchored);
}

double SurfaceIndex::DistanceByScan(const POINT_PLY& p) const
{
    const Impl& x = *impl_;
    if (x.triangles == 0) return kNaN;
    const Vec3d q = PositionOf(p);
    double best2 = kInf;
    for (std::size_t t = 0; t < x.triangles; ++t)
        best2 = std::min(best2, TriangleDistanceSquared(x.corners.data() + 9 * t, q));
    return std::sqrt(best2);
}
