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

// Lower bounds in double on the same squared distances, from float steps
// that take four boxes at once, for a point of float coordinates q (a
// mesh's point, exact in float): each below the exact distance by more than
// every rounding of those steps (a subtraction, two maxima, the squares
// summed x, y, z in float, each within 2^-24 of itself, and squares below
// float's normal range), so a box that a bound shows beyond reach2 is beyond
// it. Coordinates of points and boxes must lie within +-kFourBoxFloatLimit,
// where no difference overflows; the empty box gives +inf. Two paths, the
// same bits, as above.
const float kFourBoxFloatLimit = 0x1p60f;

inline double FourBoxLowerBound(float sum) { return static_cast<double>(sum) * (1.0 - 0x1p-20) - 0x1p-140; }

inline unsigned FourBoxLowerBoundsPlain(const FourBoxes& b, const float* q, double reach2, double* d2)
{
    unsigned mask = 0;
    for (std::size_t c = 0; c < kFourBoxes; ++c) {
        float sum = 0.0f;
        for (int a = 0; a < 3; ++a) {
            const float below = b.lo[a][c] - q[a], above = q[a] - b.hi[a][c];
            const float m = below > above ? below : above;
            const float g = m > 0.0f ? m : 0.0f;
            sum = a == 0 ? g * g : sum + g * g;
        }
        d2[c] = FourBoxLowerBound(sum);
        mask |= (d2[c] <= reach2 ? 1u : 0u) << c;
    }
    return mask;
}

#if defined(TORVANE_MEASURE_SSE2)
inline unsigned FourBoxLowerBoundsSse2(const FourBoxes& b, const float* q, double reach2, double* d2)
{
    const __m128 zero = _mm_setzero_ps();
    __m128 sum = zero;
    for (int a = 0; a < 3; ++a) {
        const __m128 qa = _mm_set1_ps(q[a]);
        const __m128 below = _mm_sub_ps(_mm_loadu_ps(b.lo[a]), qa), above = _mm_sub_ps(qa, _mm_loadu_ps(b.hi[a]));
        // _mm_max_ps(x, y) is x > y ? x : y, as the plain loop's.
        const __m128 g = _mm_max_ps(_mm_max_ps(below, above), zero);
        sum = a == 0 ? _mm_mul_ps(g, g) : _mm_add_ps(sum, _mm_mul_ps(g, g));
    }
    const __m128d scale = _mm_set1_pd(1.0 - 0x1p-20), tiny = _mm_set1_pd(0x1p-140);
    const __m128d d01 = _mm_sub_pd(_mm_mul_pd(_mm_cvtps_pd(sum), scale), tiny);
    const __m128d d23 = _mm_sub_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(sum, sum)), scale), tiny);
    _mm_storeu_pd(d2, d01);
    _mm_storeu_pd(d2 + 2, d23);
    const __m128d r = _mm_set1_pd(reach2);
    return static_cast<unsigned>(_mm_movemask_pd(_mm_cmple_pd(d01, r)) | (_mm_movemask_pd(_mm_cmple_pd(d23, r)) << 2));
}
#endif

inline unsigned FourBoxLowerBounds(const FourBoxes& b, const float* q, double reach2, double* d2)
{
#if defined(TORVANE_MEASURE_SSE2)
    return FourBoxLowerBoundsSse2(b, q, reach2, d2);
#else
    return FourBoxLowerBoundsPlain(b, q, reach2, d2);
#endif
}

inline unsigned FourBoxDistances(const FourBoxes& b, const Vec3d& p, double reach2, double* d2)
{
#if defined(TORVANE_MEASURE_SSE2)
    return FourBoxDistancesSse2(b, p, reach2, d2);
#else
    return FourBoxDistancesPlain(b, p, reach2, d2);
#endif
}

#endif
