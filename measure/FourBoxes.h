#ifndef TORVANE_MEASURE_FOURBOXES_H
#define TORVANE_MEASURE_FOURBOXES_H

#include <cstddef>

#include "measure/Vec3d.h"

#if defined(__SSE2__) && !defined(TORVANE_NO_SIMD)
#define TORVANE_MEASURE_SSE2 1
#include <emmintrin.h>
#endif

// Four axis-aligned boxes side by side, each axis's bounds of the four in a
// row, so that the distances from a point to all of them are computed
// together (the children of a node of SurfaceIndex's tree). An unused place
// holds the empty box, lo +inf and hi -inf: infinitely far from everything.
const std::size_t kFourBoxes = 4;
struct FourBoxes {
    float lo[3][kFourBoxes];
    float hi[3][kFourBoxes];
};

// min and max as the processor's own instructions compare, without the
// branches std::min and std::max become on doubles.
inline double MinOf(double a, double b) { return a < b ? a : b; }
inline double MaxOf(double a, double b) { return a > b ? a : b; }

// Squared distances in double from p to the four boxes into d2, and the mask
// of those no farther than reach2 (bit c for box c). Two paths, one choice
// (FourBoxDistances): SSE2 takes two boxes a step, the plain loop one; both
// round every step alike (a subtraction, two maxima, the squares summed x,
// y, z), so they give the same bits. reach2 must be finite for the empty box
// to be left out.
inline unsigned FourBoxDistancesPlain(const FourBoxes& b, const Vec3d& p, double reach2, double* d2)
{
    const double q[3] = {p.x, p.y, p.z};
    unsigned mask = 0;
    for (std::size_t c = 0; c < kFourBoxes; ++c) {
        double sum = 0.0;
        for (int a = 0; a < 3; ++a) {
            const double g = MaxOf(MaxOf(b.lo[a][c] - q[a], q[a] - b.hi[a][c]), 0.0);
            sum = a == 0 ? g * g : sum + g * g;
        }
        d2[c] = sum;
        mask |= (sum <= reach2 ? 1u : 0u) << c;
    }
    return mask;
}

#if defined(TORVANE_MEASURE_SSE2)
inline unsigned FourBoxDistancesSse2(const FourBoxes& b, const Vec3d& p, double reach2, double* d2)
{
    const double q[3] = {p.x, p.y, p.z};
    const __m128d zero = _mm_setzero_pd();
    __m128d sum01 = zero, sum23 = zero;
    for (int a = 0; a < 3; ++a) {
        const __m128d qa = _mm_set1_pd(q[a]);
        const __m128 lo = _mm_loadu_ps(b.lo[a]), hi = _mm_loadu_ps(b.hi[a]);
        const __m128d lo01 = _mm_cvtps_pd(lo), lo23 = _mm_cvtps_pd(_mm_movehl_ps(lo, lo));
        const __m128d hi01 = _mm_cvtps_pd(hi), hi23 = _mm_cvtps_pd(_mm_movehl_ps(hi, hi));
        const __m128d g01 = _mm_max_pd(_mm_max_pd(_mm_sub_pd(lo01, qa), _mm_sub_pd(qa, hi01)), zero);
        const __m128d g23 = _mm_max_pd(_mm_max_pd(_mm_sub_pd(lo23, qa), _mm_sub_pd(qa, hi23)), zero);
        if (a == 0) {
            sum01 = _mm_mul_pd(g01, g01);
            sum23 = _mm_mul_pd(g23, g23);
        } else {
            sum01 = _mm_add_pd(sum01, _mm_mul_pd(g01, g01));
            sum23 = _mm_add_pd(sum23, _mm_mul_pd(g23, g23));
        }
    }
    _mm_storeu_pd(d2, sum01);
    _mm_storeu_pd(d2 + 2, sum23);
    const __m128d r = _mm_set1_pd(reach2);
    return static_cast<unsigned>(_mm_movemask_pd(_mm_cmple_pd(sum01, r)) |
                                 (_mm_movemask_pd(_mm_cmple_pd(sum23, r)) << 2));
}
#endif

inline unsigned FourBoxDistances(const FourBoxes& b, const Vec3d& p, double reach2, double* d2)
{
#if defined(TORVANE_MEASURE_SSE2)
    return FourBoxDistancesSse2(b, p, reach2, d2);
#else
    return FourBoxDistancesPlain(b, p, reach2, d2);
#endif
}

#endif
