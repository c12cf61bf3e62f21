#pragma once

#include "InstructionSet.h"

#include <cstdint>
#include <cstring>

// Four values at a time (SSE on x86, NEON on ARM), and the tanh the stages need on them.
//
// Every operation on these vectors is the IEEE operation lane by lane, so a lane gives exactly
// what plain floats or doubles would: the functions here are the scalar functions the stages
// used before, operation for operation, only four at a time.
//
// Built without fused multiply-add contraction of these operations (the project builds for the
// baseline x86-64 instruction set, which has none).
namespace dsp
{
using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));
using UInt4 = std::uint32_t __attribute__ ((vector_size (16)));
using Double4 = double __attribute__ ((vector_size (32)));
using Int64x4 = std::int64_t __attribute__ ((vector_size (32)));

// Eight floats, for the loops also built for AVX2. A function that takes or gives one by value
// would pass it differently with and without AVX, so these never go by value: the functions
// below that serve both widths are the ...Into forms, by reference and always inlined.
using Float8 = float __attribute__ ((vector_size (32)));
using Int8 = std::int32_t __attribute__ ((vector_size (32)));
using UInt8 = std::uint32_t __attribute__ ((vector_size (32)));

/** The integer vectors of a float vector's lanes. */
template <typename Vector>
struct LanesOf;

template <>
struct LanesOf<Float4>
{
    using Int = Int4;
    using UInt = UInt4;
};

template <>
struct LanesOf<Float8>
{
    using Int = Int8;
    using UInt = UInt8;
};

inline Float4 broadcast (float x) noexcept { return Float4 {} + x; }

inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (float* p, Float4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

using Double2 = double __attribute__ ((vector_size (16)));

/** { a0, a1, b0, b1 }: the low halves of two vectors side by side. */
inline Float4 lowHalves (Float4 a, Float4 b) noexcept
{
#if KETTLEWAX_X86
    return (Float4) _mm_movelh_ps ((__m128) a, (__m128) b);
#else
    return __builtin_shufflevector (a, b, 0, 1, 4, 5);
#endif
}

/** { a2, a3, b2, b3 }: the high halves of two vectors side by side. */
inline Float4 highHalves (Float4 a, Float4 b) noexcept
{
#if KETTLEWAX_X86
    return (Float4) _mm_movehl_ps ((__m128) b, (__m128) a);
#else
    return __builtin_shufflevector (a, b, 2, 3, 6, 7);
#endif
}

/** Lanes 0 and 1 in double. */
inline Double2 widenLow (Float4 x) noexcept
{
#if KETTLEWAX_X86
    return (Double2) _mm_cvtps_pd ((__m128) x);
#else
    return __builtin_convertvector(__builtin_shufflevector (x, x, 0, 1), Double2);
#endif
}

/** Both lanes rounded to float, in lanes 0 and 1; 0 in lanes 2 and 3. */
inline Float4 narrowToLow (Double2 x) noexcept
{
#if KETTLEWAX_X86
    return (Float4) _mm_cvtpd_ps ((__m128d) x);
#else
    using Float2 = float __attribute__ ((vector_size (8)));
    return __builtin_shufflevector (__builtin_convertvector(x, Float2), Float2 {}, 0, 1, 2, 3);
#endif
}

inline UInt4 bitsOf (Float4 x) noexcept { return (UInt4) x; }
inline Float4 fromBits (UInt4 x) noexcept { return (Float4) x; }

/** a where mask is set (all ones), b where it is clear. */
template <typename Vector, typename Mask>
inline Vector select (Mask mask, Vector a, Vector b) noexcept
{
    using Bits = decltype (mask);
    return (Vector) (((Bits) a & mask) | ((Bits) b & ~mask));
}

/** Whether any lane, or every lane, of a comparison's mask is set (one movmskps on x86). */
inline bool anyLane (Int4 mask) noexcept
{
#if KETTLEWAX_X86
    return __builtin_ia32_movmskps ((Float4) mask) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

inline bool allLanes (Int4 mask) noexcept
{
#if KETTLEWAX_X86
    return __builtin_ia32_movmskps ((Float4) mask) == 0xf;
#else
    return (mask[0] & mask[1] & mask[2] & mask[3]) == -1;
#endif
}

/** expm1f as the C library computes it (the classic single-precision algorithm: reduction by
    k ln 2 in two parts, a rational correction, then the exponent put back), for finite
    x > -27 ln 2, which is all tanhf asks of it. */
inline Float4 expm1f (Float4 x) noexcept
{
    const float ln2Hi = 6.9313812256e-01f, ln2Lo = 9.0580006145e-06f, invLn2 = 1.4426950216e+00f;
    const float q1 = -3.3333335072e-02f, q2 = 1.5873016091e-03f, q3 = -7.9365076090e-05f;
    const float q4 = 4.0082177293e-06f, q5 = -2.0109921195e-07f;

    const UInt4 magnitude = bitsOf (x) & 0x7fffffffu;
    const Int4 negative = x < 0.0f;

    // k = 0 up to 0.5 ln 2, +-1 up to 1.5 ln 2, else the nearest integer to x / ln 2.
    const Float4 rounded = invLn2 * x + select (negative, broadcast (-0.5f), broadcast (0.5f));
    const Float4 clamped =
        select (rounded > 200.0f, broadcast (200.0f), select (rounded < -200.0f, broadcast (-200.0f), rounded));
    Int4 k = __builtin_convertvector(clamped, Int4);
    k = select ((Int4) (magnitude < 0x3f851592u), select (negative, Int4 {} - 1, Int4 {} + 1), k);
    k = select ((Int4) (magnitude <= 0x3eb17218u), Int4 {}, k);

    const Float4 t = __builtin_convertvector(k, Float4);
    const Float4 hi = x - t * ln2Hi; // t ln2Hi is exact; for k = 0 this is x
    const Float4 lo = t * ln2Lo;
    const Float4 r = hi - lo;
    const Float4 c = (hi - r) - lo;

    const Float4 hfx = 0.5f * r;
    const Float4 hxs = r * hfx;
    const Float4 r1 = 1.0f + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
    const Float4 t3 = 3.0f - r1 * hfx;
    Float4 e = hxs * ((r1 - t3) / (6.0f - r * t3));

    const Float4 atZero = r - (r * e - hxs);

    e = (r * (e - c) - c);
    e -= hxs;

    const Float4 atMinusOne = 0.5f * (r - e) - 0.5f;
    const Float4 atOne = select ((Int4) (r < -0.25f), -2.0f * (e - (r + 0.5f)), 1.0f + 2.0f * (r - e));

    const UInt4 exponentStep = (UInt4) k << 23;
    const Float4 outside = fromBits (bitsOf (1.0f - (e - r)) + exponentStep) - 1.0f; // k <= -2 or k > 56
    const Float4 twoPowerMinusK = fromBits ((UInt4) (0x7f - k) << 23);
    const Float4 low = fromBits (bitsOf ((1.0f - twoPowerMinusK) - (e - r)) + exponentStep); // 2 <= k < 23
    const Float4 high = fromBits (bitsOf ((r - (e + twoPowerMinusK)) + 1.0f) + exponentStep); // 23 <= k <= 56

    Float4 result = select ((Int4) (k < 23), low, high);
    result = select ((Int4) (k <= -2) | (Int4) (k > 56), outside, result);
    result = select ((Int4) (k == 1), atOne, result);
    result = select ((Int4) (k == -1), atMinusOne, result);
    result = select ((Int4) (k == 0), atZero, result);
    return select ((Int4) (magnitude < 0x33000000u), x, result); // below 2^-25: x itself
}

/** std::tanh (float) as the C library computes it, four at a time: for |x| >= 1,
    1 - 2 / (expm1f (2|x|) + 2), below that -t / (t + 2) with t = expm1f (-2|x|), the sign put
    back, and the library's edges (1 from 22 on, x (1 + x) below 2^-55, NaN kept). */
inline Float4 tanhf (Float4 x) noexcept
{
    const UInt4 bits = bitsOf (x);
    const UInt4 magnitude = bits & 0x7fffffffu;
    const UInt4 sign = bits & 0x80000000u;
    const Float4 absolute = fromBits (magnitude);

    const Int4 large = (Int4) (magnitude >= 0x3f800000u);
    const Float4 t = expm1f (select (large, 2.0f * absolute, -2.0f * absolute));
    const Float4 quotient = select (large, broadcast (2.0f), -t) / (t + 2.0f); // one division for both forms
    const Float4 z = select (large, 1.0f - quotient, quotient);

    Float4 result = fromBits (bitsOf (select ((Int4) (magnitude >= 0x41b00000u), broadcast (1.0f), z)) | sign);
    result = select ((Int4) (magnitude < 0x24000000u), x * (1.0f + x), result);
    result = select ((Int4) (magnitude == 0x7f800000u), fromBits (bitsOf (broadcast (1.0f)) | sign), result);
    return select ((Int4) (magnitude > 0x7f800000u), x, result);
}

/** dsp::tanh (DspHelpers.h) four at a time: tanh through the double exponential, rounded to
    float. The exponential here is its Taylor series to the 13th power after reduction by n ln 2,
    within a unit in the last place of the library's, so the float results agree except where
    the exact value lies within about 1e-15 of a rounding boundary between two floats. */
inline Float4 tanhViaDouble (Float4 x) noexcept
{
    const UInt4 bits = bitsOf (x);
    const UInt4 magnitude = bits & 0x7fffffffu;
    const UInt4 sign = bits & 0x80000000u;
    const Float4 absolute = fromBits (magnitude);

    const Double4 y =
        2.0 * __builtin_convertvector(select ((Int4) (absolute > 9.5f), broadcast (9.5f), absolute), Double4);

    // n = the nearest integer to y / ln 2, by the 1.5 x 2^52 trick, which leaves n in the low bits.
    const Double4 magic = Double4 {} + 6755399441055744.0;
    const Double4 shifted = y * 1.4426950408889634 + magic;
    const Double4 n = shifted - magic;
    const Double4 r = (y - n * 6.93147180369123816490e-01) - n * 1.90821492927058770002e-10; // ln 2 in two parts

    // (e^r - 1 - r) / r^2 = sum of r^k / (k + 2)! for k = 0..11, in Estrin's order: a short chain
    // of dependent operations rather than Horner's twelve.
    const Double4 r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const Double4 q0 = 1.0 / 2.0 + r * (1.0 / 6.0);
    const Double4 q1 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const Double4 q2 = 1.0 / 720.0 + r * (1.0 / 5040.0);
    const Double4 q3 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const Double4 q4 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
    const Double4 q5 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
    Double4 p = ((q0 + q1 * r2) + (q2 + q3 * r2) * r4) + (q4 + q5 * r2) * r8;
    p = r + r2 * p; // e^r - 1

    const Double4 scale = (Double4) (((Int64x4) shifted - (Int64x4) magic + 1023) << 52); // 2^n
    const Double4 e = scale + scale * p;
    const Float4 z = __builtin_convertvector((e - 1.0) / (e + 1.0), Float4);

    Float4 result = fromBits (bitsOf (select ((Int4) (absolute > 9.5f), broadcast (1.0f), z)) | sign);
    result = select ((Int4) (absolute < 0x1.0p-12f), x, result);
    return select ((Int4) (magnitude > 0x7f800000u), x, result); // NaN
}

// Faster forms that are not bit for bit: each states its largest error over the range its
// stage uses, and tests/dsp/VectorMathTests.cpp checks that bound against the exact function.
// Their polynomials go in Estrin's order, a short chain of dependent operations, since a
// stage's samples wait on them one after another.

/** e^t for |t| <= ln 2 / 2 by its Taylor series to the seventh power (within a relative
    6e-9), or to the sixth with sixthOnly (1.3e-7). Float4 or Float8. */
template <bool sixthOnly = false, typename Vector>
inline __attribute__ ((always_inline)) void expNearZeroInto (const Vector& t, Vector& result) noexcept
{
    const Vector t2 = t * t, t4 = t2 * t2;
    const Vector low = (1.0f + t) + t2 * (1.0f / 2.0f + t * (1.0f / 6.0f));
    const Vector high = sixthOnly ? (1.0f / 24.0f + t * (1.0f / 120.0f)) + t2 * (1.0f / 720.0f)
                                  : (1.0f / 24.0f + t * (1.0f / 120.0f)) + t2 * (1.0f / 720.0f + t * (1.0f / 5040.0f));
    result = low + t4 * high;
}

template <bool sixthOnly = false>
inline Float4 expNearZero (Float4 t) noexcept
{
    Float4 e;
    expNearZeroInto<sixthOnly> (t, e);
    return e;
}

/** 10 log10 (x), four at a time, for positive finite x from the smallest normal float up:
    within 2e-5 dB of the exact value (the reduction to m 2^e with m within a factor sqrt 2
    of 1, then ln m by its atanh series to the seventh power, in float). NaN comes back as NaN. */
template <typename Vector>
inline __attribute__ ((always_inline)) void powerToDecibelsInto (const Vector& x, Vector& result) noexcept
{
    using Int = typename LanesOf<Vector>::Int;
    using UInt = typename LanesOf<Vector>::UInt;

    const UInt bits = (UInt) x;
    Int exponent = (Int) (bits >> 23) - 127;
    Vector m = (Vector) ((bits & 0x007fffffu) | 0x3f800000u); // [1, 2)
    const Int upper = m > 1.41421356f;
    m = upper ? 0.5f * m : m;
    exponent -= upper; // a mask is -1 where set

    const Vector s = (m - 1.0f) / (m + 1.0f);
    const Vector s2 = s * s;
    const Vector s4 = s2 * s2;
    const Vector lnM = (2.0f * s) * ((1.0f + s2 * (1.0f / 3.0f)) + s4 * (1.0f / 5.0f + s2 * (1.0f / 7.0f)));
    const Vector ln = __builtin_convertvector(exponent, Vector) * 0.693147181f + lnM;
    const Vector decibels = ln * 4.34294482f; // 10 / ln 10
    result = x == x ? decibels : x;
}

inline Float4 powerToDecibels (Float4 x) noexcept
{
    Float4 decibels;
    powerToDecibelsInto (x, decibels);
    return decibels;
}

/** juce::Decibels::decibelsToGain for a gain change of at most 0 dB, four at a time: 0 at
    -100 dB and below (and for NaN), else 10^(dB / 20) within a relative 1e-6 (2^n by its
    exponent bits times 2^r, |r| <= 1/2, by expNearZero). */
template <typename Vector>
inline __attribute__ ((always_inline)) void attenuationToGainInto (const Vector& decibels, Vector& result) noexcept
{
    using Int = typename LanesOf<Vector>::Int;
    using UInt = typename LanesOf<Vector>::UInt;

    const Int audible = decibels > -100.0f;
    const Vector y = (audible ? decibels : Vector {} - 100.0f) * 0.166096405f; // log2 (10) / 20
    const Int n = __builtin_convertvector(y - 0.5f, Int); // rounds towards 0: nearest for y <= 0
    const Vector t = (y - __builtin_convertvector(n, Vector)) * 0.693147181f;
    Vector gain;
    expNearZeroInto<true> (t, gain);
    gain = gain * (Vector) ((UInt) (n + 127) << 23);
    result = audible ? gain : Vector {};
}

inline Float4 attenuationToGain (Float4 decibels) noexcept
{
    Float4 gain;
    attenuationToGainInto (decibels, gain);
    return gain;
}

/** tanh, four at a time, for every float: within 1.5e-7 of the exact value and within a
    relative 6e-7 of it (below |x| = 1/4 its Taylor series to the ninth power, above that
    (e - 1) / (e + 1) with e = e^2x by 2^n times 2^r, |r| <= 1/2, by expNearZero, from |x| = 9
    on tanh 9).
    NaN comes back as NaN. */
template <typename Vector>
inline __attribute__ ((always_inline)) void fastTanhInto (const Vector& x, Vector& result) noexcept
{
    using Int = typename LanesOf<Vector>::Int;
    using UInt = typename LanesOf<Vector>::UInt;

    const Vector clamped = x > 9.0f ? Vector {} + 9.0f : (x < -9.0f ? Vector {} - 9.0f : x);
    const Vector y = clamped * 2.88539008f; // 2 / ln 2
    const Int n = __builtin_convertvector(y + (y < 0.0f ? Vector {} - 0.5f : Vector {} + 0.5f), Int);
    const Vector t = (y - __builtin_convertvector(n, Vector)) * 0.693147181f;
    Vector e;
    expNearZeroInto (t, e);
    e = e * (Vector) ((UInt) (n + 127) << 23);
    const Vector large = (e - 1.0f) / (e + 1.0f);

    const Vector x2 = x * x;
    const Vector x4 = x2 * x2;
    const Vector small = x
                         * (((1.0f + x2 * (-1.0f / 3.0f)) + x4 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f)))
                            + (x4 * x4) * (62.0f / 2835.0f));

    const Vector magnitude = (Vector) ((UInt) x & 0x7fffffffu);
    result = magnitude < 0.25f ? small : (x == x ? large : x);
}

inline Float4 fastTanh (Float4 x) noexcept
{
    Float4 tanh;
    fastTanhInto (x, tanh);
    return tanh;
}
} // namespace dsp
