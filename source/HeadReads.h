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
    // Each pair is one eight-byte load, straight into its half of the register.
    const auto pairs = [x] (std::int64_t low, std::int64_t high)
    { return (Float4) _mm_loadh_pi (_mm_castsi128_ps (_mm_loadl_epi64 ((const __m128i*) (x + low))), (const __m64*) (x + high)); };
    const Float4 first = pairs (j0, j1), second = pairs (j2, j3);
#else
    const Float4 first { x[j0], x[j0 + 1], x[j1], x[j1 + 1] };
    const Float4 second { x[j2], x[j2 + 1], x[j3], x[j3 + 1] };
#endif
    return { __builtin_shufflevector (first, second, 0, 2, 4, 6), __builtin_shufflevector (first, second, 1, 3, 5, 7) };
}

/** Reads left and right at position, position + step, ... (each step added to the last, as
    the one-sample loop does) relative to base, and leaves position four steps on. */
inline Frames4 read4 (double& position, double step, double base, const float* left, const float* right) noexcept
{
    const double x0 = position, x1 = x0 + step, x2 = x1 + step, x3 = x2 + step;
    position = x3 + step;

#if defined(__SSE2__)
    const __m128d baseTwice = _mm_set1_pd (base);
    const __m128d p01 = _mm_sub_pd (_mm_set_pd (x1, x0), baseTwice), p23 = _mm_sub_pd (_mm_set_pd (x3, x2), baseTwice);
    const auto fractions = [] (__m128d p)
    { return _mm_cvtpd_ps (_mm_sub_pd (p, _mm_cvtepi32_pd (_mm_cvttpd_epi32 (p)))); };
    const auto f = (Float4) _mm_movelh_ps (fractions (p01), fractions (p23));
    const std::int64_t j0 = _mm_cvttsd_si64 (p01), j1 = _mm_cvttsd_si64 (_mm_unpackhi_pd (p01, p01));
    const std::int64_t j2 = _mm_cvttsd_si64 (p23), j3 = _mm_cvttsd_si64 (_mm_unpackhi_pd (p23, p23));
#else
    const double p[] = { x0 - base, x1 - base, x2 - base, x3 - base };
    const auto j0 = (std::int64_t) p[0], j1 = (std::int64_t) p[1], j2 = (std::int64_t) p[2], j3 = (std::int64_t) p[3];
    const Float4 f { (float) (p[0] - (double) j0), (float) (p[1] - (double) j1), (float) (p[2] - (double) j2), (float) (p[3] - (double) j3) };
#endif
    const Float4 g = 1.0f - f;

    const auto l = gather (left, j0, j1, j2, j3);
    const auto r = gather (right, j0, j1, j2, j3);
    return { g * l.a + f * l.b, g * r.a + f * r.b };
}
} // namespace headreads
