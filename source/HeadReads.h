#pragma once

#include "dsp/InstructionSet.h"
#include "dsp/VectorMath.h"

#include <cstdint>

#if KETTLEWAX_X86_64
    #include <immintrin.h> // the AVX2 reads, built for it by their own attribute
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
#if KETTLEWAX_X86
    // Each pair is one eight-byte load, straight into its half of the register; these loads
    // need no alignment beyond the floats' own.
    const auto pairs = [x] (std::int64_t low, std::int64_t high)
    {
        const void* const first = x + low;
        const void* const second = x + high;
        return (Float4) _mm_loadh_pi (_mm_castsi128_ps (_mm_loadl_epi64 (static_cast<const __m128i*> (first))),
                                      static_cast<const __m64*> (second));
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

#if KETTLEWAX_X86_64 // 64-bit conversions to integers
    const auto fractions = [] (__m128d p)
    { return _mm_cvtpd_ps (_mm_sub_pd (p, _mm_cvtepi32_pd (_mm_cvttpd_epi32 (p)))); };
    const auto f = (Float4) _mm_movelh_ps (fractions ((__m128d) p01), fractions ((__m128d) p23));
    const std::int64_t j0 = _mm_cvttsd_si64 ((__m128d) p01),
                       j1 = _mm_cvttsd_si64 (_mm_unpackhi_pd ((__m128d) p01, (__m128d) p01));
    const std::int64_t j2 = _mm_cvttsd_si64 ((__m128d) p23),
                       j3 = _mm_cvttsd_si64 (_mm_unpackhi_pd ((__m128d) p23, (__m128d) p23));
#else
    const auto j0 = (std::int64_t) p01[0], j1 = (std::int64_t) p01[1], j2 = (std::int64_t) p23[0],
               j3 = (std::int64_t) p23[1];
    const Float4 f { (float) (p01[0] - (double) j0),
                     (float) (p01[1] - (double) j1),
                     (float) (p23[0] - (double) j2),
                     (float) (p23[1] - (double) j3) };
#endif
    const Float4 g = 1.0f - f;

    const auto l = gather (left, j0, j1, j2, j3);
    const auto r = gather (right, j0, j1, j2, j3);
    return { g * l.a + f * l.b, g * r.a + f * r.b };
}

//==============================================================================
#if KETTLEWAX_X86_64
    #define KETTLEWAX_HEAD_READS_EIGHT 1

/** The same eight output samples at a time with AVX2, to be called only where the processor
    has it: the running position as four consecutive positions (x, x + step, x + 2 step,
    x + 3 step), each lane its own chain of the one-sample loop's additions, and the eight
    samples in the eight lanes of a float vector. Lane for lane the very floats of read4 (the
    same truncation to 32-bit integers, the same differences and roundings, no fused
    multiply-adds).

    The 32-byte vectors go in and out by reference: taken or given by value they would be
    passed differently with and without AVX. */
using dsp::Float8;
using Double4 = dsp::Double4;

struct Frames8
{
    Float8 left, right;
};

/** x in every lane (0 + x would turn -0 into +0). */
inline void fourTimes (double x, Double4& v) noexcept
{
    const Double4 first { x };
    v = __builtin_shufflevector (first, first, 0, 0, 0, 0);
}

inline void eightTimes (float x, Float8& v) noexcept
{
    const Float8 first { x };
    v = __builtin_shufflevector (first, first, 0, 0, 0, 0, 0, 0, 0, 0);
}

inline void positionQuad (double position, double step, Double4& quad) noexcept
{
    const double x1 = position + step, x2 = x1 + step, x3 = x2 + step;
    quad = Double4 { position, x1, x2, x3 };
}

/** x[low], x[low + 1], x[high], x[high + 1]: two eight-byte loads. */
inline __m128 pairsAt (const float* x, std::uint32_t low, std::uint32_t high) noexcept
{
    const void* const first = x + low;
    const void* const second = x + high;
    return _mm_loadh_pi (_mm_castsi128_ps (_mm_loadl_epi64 (static_cast<const __m128i*> (first))),
                         static_cast<const __m64*> (second));
}

/** g x[j] + f x[j + 1] at the eight indices j of i, f and g = 1 - f in their lanes. */
KETTLEWAX_WIDE_TARGET inline void
    interpolate8 (const float* x, const std::uint32_t (&i)[8], const __m256& f, const __m256& g, Float8& out) noexcept
{
    // Pairs 0-1 and 4-5 in one vector, 2-3 and 6-7 in the other: one shuffle within the
    // 16-byte halves gives the eight first samples in order, one the eight second ones.
    const __m256 first =
        _mm256_insertf128_ps (_mm256_castps128_ps256 (pairsAt (x, i[0], i[1])), pairsAt (x, i[4], i[5]), 1);
    const __m256 second =
        _mm256_insertf128_ps (_mm256_castps128_ps256 (pairsAt (x, i[2], i[3])), pairsAt (x, i[6], i[7]), 1);
    const __m256 a = _mm256_shuffle_ps (first, second, 0x88), b = _mm256_shuffle_ps (first, second, 0xdd);
    out = (Float8) _mm256_add_ps (_mm256_mul_ps (g, a), _mm256_mul_ps (f, b));
}

/** Reads left and right at the eight positions from quad on (relative to base) into frames
    and leaves quad eight steps on. step and base: the head's, in all four lanes. The
    instructions are named one by one: the compiler's generic vectors would convert the
    integers back to double in halves. */
KETTLEWAX_WIDE_TARGET inline void read8 (Double4& quad,
                                         const Double4& step,
                                         const Double4& base,
                                         const float* left,
                                         const float* right,
                                         Frames8& frames) noexcept
{
    const __m256d s = (__m256d) step;
    const __m256d x0 = (__m256d) quad, x1 = _mm256_add_pd (x0, s), x2 = _mm256_add_pd (x1, s),
                  x3 = _mm256_add_pd (x2, s);
    const __m256d x4 = _mm256_add_pd (x3, s), x5 = _mm256_add_pd (x4, s), x6 = _mm256_add_pd (x5, s),
                  x7 = _mm256_add_pd (x6, s);
    quad = (Double4) _mm256_add_pd (x7, s);
    const __m256d p0 = _mm256_sub_pd (x0, (__m256d) base), p4 = _mm256_sub_pd (x4, (__m256d) base);

    const __m128i j0 = _mm256_cvttpd_epi32 (p0), j4 = _mm256_cvttpd_epi32 (p4);
    const __m128 f0 = _mm256_cvtpd_ps (_mm256_sub_pd (p0, _mm256_cvtepi32_pd (j0)));
    const __m128 f4 = _mm256_cvtpd_ps (_mm256_sub_pd (p4, _mm256_cvtepi32_pd (j4)));
    const __m256 f = _mm256_insertf128_ps (_mm256_castps128_ps256 (f0), f4, 1);
    const __m256 g = _mm256_sub_ps (_mm256_set1_ps (1.0f), f);

    // The indices are never negative (positions from base on): unsigned, they widen to
    // addresses without a sign extension.
    const auto lane0 = [] (__m128i j) { return (std::uint32_t) _mm_cvtsi128_si32 (j); };
    const std::uint32_t i[8] = { lane0 (j0),
                                 (std::uint32_t) _mm_extract_epi32 (j0, 1),
                                 (std::uint32_t) _mm_extract_epi32 (j0, 2),
                                 (std::uint32_t) _mm_extract_epi32 (j0, 3),
                                 lane0 (j4),
                                 (std::uint32_t) _mm_extract_epi32 (j4, 1),
                                 (std::uint32_t) _mm_extract_epi32 (j4, 2),
                                 (std::uint32_t) _mm_extract_epi32 (j4, 3) };
    interpolate8 (left, i, f, g, frames.left);
    interpolate8 (right, i, f, g, frames.right);
}
#else
    #define KETTLEWAX_HEAD_READS_EIGHT 0
#endif
} // namespace headreads
