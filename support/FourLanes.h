#ifndef TORVANE_SUPPORT_FOURLANES_H
#define TORVANE_SUPPORT_FOURLANES_H

// Four faces or points at a time, one per SSE lane, in exactly the float
// steps of the scalar Vector code: the roots and divisions that dominate
// those loops take four lanes as cheaply as one. The loads from the mesh's
// own records are in mesh/RecordLanes.h.
//
// TORVANE_FOUR_LANES is defined where SSE2 is available and TORVANE_NO_SIMD is
// not; every four-lane loop has a plain loop beside it that gives the same
// bits, and only the plain loops are compiled without it.

#include <cstddef>

#if defined(__SSE2__) && !defined(TORVANE_NO_SIMD)
#define TORVANE_FOUR_LANES 1
#endif

#if defined(TORVANE_FOUR_LANES)
#include <emmintrin.h>

// Vector::normalize lane by lane: a zero length gives +0 without dividing;
// NaN fails the test and divides.
inline void NormalizeRows(__m128& x, __m128& y, __m128& z)
{
    const __m128 l = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    const __m128 keep = _mm_cmpneq_ps(l, _mm_setzero_ps());
    x = _mm_and_ps(keep, _mm_div_ps(x, l));
    y = _mm_and_ps(keep, _mm_div_ps(y, l));
    z = _mm_and_ps(keep, _mm_div_ps(z, l));
}

// The first three floats of v into out[0..2].
inline void Store3(float* out, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
}
#endif

#endif
