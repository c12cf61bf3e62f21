#pragma once

#include "dsp/VectorMath.h"

#include <cstdint>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

/** A voice's read head four output samples at a time: the stereo linear-interpolated reads of
    four consecutive samples side by side, the four samples in the four lanes.

    Each lane gives exactly the floats the one-sample read gives (p = position - base,
    j = trunc (p), f = p - j rounded to float, (1 - f) x[j] + f x[j + 1]), and the running
    position advances by the same four additions, so swapping one for the other changes no
    float. The caller makes sure all four reads lie below the head's limit. */
namespace headreads
{
using dsp::Float4;

struct Frames4
{
    Float4 left, right;
};

/** The two samples of each of four pairs x[j], x[j + 1]: a holds the first of each, b the
    second. */
struct Points4
{
    Float4 a, b;
};

inline Points4 gather (const float* x, std::int64_t j0, std::int64_t j1, std::int64_t j2, std::int64_t j3) noexcept
{
#if defined(__SSE2__)
    // Each pair is one eight-byte load, straight into its half of the register; these loads
    // need no alignment beyond the floats' own.
    const auto pairs = [x] (std::int64_t low, std::int64_t high)
    {
        const void* const first = x + low;
        const void* const second = x + high;
        return (Float4) _mm_loadh_pi (_mm_castsi128_ps (_mm_loadl_epi64 (static_cast<const __m128i*> (first))), static_cast<const __m64*> (second));
    };
    const Float4 first = pairs (j0, j1), second = pairs (j2, j3);
#else
    const Float4 first { x[j0], x[j0 + 1], x[j1], x[j1 + 1] };
    const Float4 second { x[j2], x[j2 + 1], x[j3], x[j3 + 1] };
#endif
    return { __builtin_shufflevector (first, second, 0, 2, 4, 6), __builtin_shufflevector (first, second, 1, 3, 5, 7) };
}

using Double2 = double __attribute__ ((vector_size (16)));

/** A head's running position as the pair (x, x + step): adding the step to both lanes gives
    the next pair, each lane the very sum the one-sample loop takes, so the pairs of four
    samples come out of four additions without moving values between lanes. */
inline Double2 positionPair (double position, double step) noexcept { return Double2 { position, position + step }; }

inline Double2 twice (double x) noexcept { return Double2 { x, x }; }

/** Reads left and right at the four positions from pair on (relative to base) and leaves
    pair four steps on. step and base: the head's, in both lanes. */
inline Frames4 read4 (Double2& pair, Double2 step, Double2 base, const float* left, const float* right) noexcept
{
    const Double2 x01 = pair, x12 = x01 + step, x23 = x12 + step, x34 = x23 + step;
    pair = x34 + step;
    const Double2 p01 = x01 - base, p23 = x23 - base;

#if defined(__SSE2__) && defined(__x86_64__) // 64-bit conversions to integers
    const auto fractions = [] (__m128d p)
    { return _mm_cvtpd_ps (_mm_sub_pd (p, _mm_cvtepi32_pd (_mm_cvttpd_epi32 (p)))); };
    const auto f = (Float4) _mm_movelh_ps (fractions ((__m128d) p01), fractions ((__m128d) p23));
    const std::int64_t j0 = _mm_cvttsd_si64 ((__m128d) p01), j1 = _mm_cvttsd_si64 (_mm_unpackhi_pd ((__m128d) p01, (__m128d) p01));
    const std::int64_t j2 = _mm_cvttsd_si64 ((__m128d) p23), j3 = _mm_cvttsd_si64 (_mm_unpackhi_pd ((__m128d) p23, (__m128d) p23));
#else
    const auto j0 = (std::int64_t) p01[0], j1 = (std::int64_t) p01[1], j2 = (std::int64_t) p23[0], j3 = (std::int64_t) p23[1];
    const Float4 f { (float) (p01[0] - (double) j0), (float) (p01[1] - (double) j1), (float) (p23[0] - (double) j2), (float) (p23[1] - (double) j3) };
#endif
    const Float4 g = 1.0f - f;

    const auto l = gather (left, j0, j1, j2, j3);
    const auto r = gather (right, j0, j1, j2, j3);
    return { g * l.a + f * l.b, g * r.a + f * r.b };
}
} // namespace headreads
