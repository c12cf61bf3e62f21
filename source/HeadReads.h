#pragma once

#include "dsp/VectorMath.h"

#include <cstdint>
#include <cstring>

/** A voice's read head four output samples at a time: the stereo linear-interpolated reads of
    four consecutive samples side by side, the four samples in the four lanes.

    Each lane gives exactly the floats the one-sample read gives (p = position - base,
    j = trunc (p), f = p - j rounded to float, (1 - f) x[j] + f x[j + 1]), and the running
    position advances by the same four additions, so swapping one for the other changes no
    float. The caller makes sure all four reads lie below the head's limit. */
namespace headreads
{
using dsp::Float4;
using Float2 = float __attribute__ ((vector_size (8)));
using Double4 = double __attribute__ ((vector_size (32)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));

struct Frames4
{
    Float4 left, right;
};

/** x[j] and x[j + 1]. */
inline Float2 pairAt (const float* x) noexcept
{
    Float2 v;
    std::memcpy (&v, x, sizeof (v));
    return v;
}

/** The two samples of each of the four pairs: lanes of a (x[j]) and of b (x[j + 1]). */
struct Points4
{
    Float4 a, b;
};

inline Points4 gather (const float* x, std::int64_t j0, std::int64_t j1, std::int64_t j2, std::int64_t j3) noexcept
{
    const Float4 first = __builtin_shufflevector (pairAt (x + j0), pairAt (x + j1), 0, 1, 2, 3);
    const Float4 second = __builtin_shufflevector (pairAt (x + j2), pairAt (x + j3), 0, 1, 2, 3);
    return { __builtin_shufflevector (first, second, 0, 2, 4, 6), __builtin_shufflevector (first, second, 1, 3, 5, 7) };
}

/** Reads left and right at position, position + step, ... (each step added to the last, as
    the one-sample loop does) relative to base, and leaves position four steps on. */
inline Frames4 read4 (double& position, double step, double base, const float* left, const float* right) noexcept
{
    const double x0 = position, x1 = x0 + step, x2 = x1 + step, x3 = x2 + step;
    position = x3 + step;

    const Double4 p = Double4 { x0, x1, x2, x3 } - base;
    const Double4 whole = __builtin_convertvector(__builtin_convertvector(p, Int4), Double4);
    const Float4 f = __builtin_convertvector(p - whole, Float4);
    const Float4 g = 1.0f - f;

    const auto j0 = (std::int64_t) p[0], j1 = (std::int64_t) p[1], j2 = (std::int64_t) p[2], j3 = (std::int64_t) p[3];
    const auto l = gather (left, j0, j1, j2, j3);
    const auto r = gather (right, j0, j1, j2, j3);
    return { g * l.a + f * l.b, g * r.a + f * r.b };
}
} // namespace headreads
