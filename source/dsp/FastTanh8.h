#pragma once

#include "VectorMath.h"

#include <cstdint>
#include <cstring>

// dsp::fastTanh eight at a time, for the loops built for AVX2 as well as for the baseline
// instruction set (where each operation here is two of four lanes). The eight-lane vectors
// never pass through a call: a function taking or giving one would pass it differently with and
// without AVX, so the values come and go through memory, and lanes are chosen with the
// vector conditional rather than dsp::select.
namespace dsp
{
/** values[i] = fastTanh (scale * values[i]) / scale for eight floats, in place: the very
    operations of dsp::fastTanh (and of expNearZero, which it calls) in each lane, so each lane
    gives that function's float. */
inline __attribute__ ((always_inline)) void scaledFastTanh8 (float* values, float scale) noexcept
{
    using Float8 = float __attribute__ ((vector_size (32)));
    using Int8 = std::int32_t __attribute__ ((vector_size (32)));
    using UInt8 = std::uint32_t __attribute__ ((vector_size (32)));

    Float8 v;
    std::memcpy (&v, values, sizeof (v));
    const Float8 x = scale * v;

    const Float8 clamped = x > 9.0f ? Float8 {} + 9.0f : (x < -9.0f ? Float8 {} - 9.0f : x);
    const Float8 y = clamped * 2.88539008f; // 2 / ln 2
    const Int8 n = __builtin_convertvector(y + (y < 0.0f ? Float8 {} - 0.5f : Float8 {} + 0.5f), Int8);
    const Float8 t = (y - __builtin_convertvector(n, Float8)) * 0.693147181f;

    const Float8 t2 = t * t, t4 = t2 * t2;
    const Float8 low = (1.0f + t) + t2 * (1.0f / 2.0f + t * (1.0f / 6.0f));
    const Float8 high = (1.0f / 24.0f + t * (1.0f / 120.0f)) + t2 * (1.0f / 720.0f + t * (1.0f / 5040.0f));
    const Float8 e = (low + t4 * high) * (Float8) ((UInt8) (n + 127) << 23);
    const Float8 large = (e - 1.0f) / (e + 1.0f);

    const Float8 x2 = x * x;
    const Float8 x4 = x2 * x2;
    const Float8 small = x * (((1.0f + x2 * (-1.0f / 3.0f)) + x4 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f))) + (x4 * x4) * (62.0f / 2835.0f));

    const Float8 magnitude = (Float8) ((UInt8) x & 0x7fffffffu);
    const Float8 result = (magnitude < 0.25f ? small : (x == x ? large : x)) / scale;
    std::memcpy (values, &result, sizeof (result));
}
} // namespace dsp
