#pragma once

#include "VectorMath.h"

#include <cmath>

namespace dsp
{
// The double vectors here are plain expressions, not calls: a function taking or giving one
// would pass it differently with and without AVX.
/** std::sin (float) as the C library gives it, four at a time, for the arguments of an LFO
    (2 pi times a phase in 0..1): the same float in every lane, bit for bit.

    The LFOs set delay times, where a one-ulp change of the sine shows, so they cannot take a
    faster sine that differs anywhere. This is the library's own single-precision algorithm
    (the argument reduced by the nearest multiple of pi / 2 in double, the sine or the cosine
    polynomial in double, then rounded to float), evaluated without fused multiply-adds. Where
    the library fuses them its double result moves by a few units in its last place, which
    could only change the float where the double lies within a hair of halfway between two
    floats: tests/dsp/LfoSineTests.cpp compares every float from 2^-12 to 2 pi with the
    library and finds none. Below 2^-12 (where the library gives x itself), outside 0..2 pi and
    for NaN a lane goes through the library's sinf. The four lanes of a slow LFO nearly always
    share their quadrant, and then only that quadrant's polynomial is evaluated.
*/
inline Float4 lfoSine (Float4 x) noexcept
{
    constexpr float twoPiF = 6.28318548f; // the float nearest 2 pi, the largest argument handled here
    const Int4 handled = (Int4) (x >= 0x1.0p-12f) & (Int4) (x <= twoPiF);

    const Double4 xd =
        __builtin_convertvector(select (handled, x, Float4 {}), Double4); // nothing out of range converts
    const Int4 n = (__builtin_convertvector(xd * 0x1.45f306dc9c883p+23, Int4) + 0x800000)
                   >> 24; // nearest quadrant, 2 / pi scaled by 2^24
    const Double4 r =
        xd - __builtin_convertvector(n, Double4) * 0x1.921fb54442d18p+0; // the quadrant's multiple of pi / 2 off
    const Double4 r2 = r * r;

    // Quadrants 1 and 2 flip the sign of the sine's argument, 2 and 3 the cosine's result.
    Double4 xs = r; // the sine's argument, its sign set by the quadrant
    auto sineOf = [&]() noexcept
    {
        const Double4 x3 = xs * r2;
        const Double4 tail = 0x1.1107605230bc4p-7 + r2 * -0x1.994eb3774cf24p-13;
        const Double4 x7 = x3 * r2;
        return __builtin_convertvector((xs + x3 * -0x1.555545995a603p-3) + x7 * tail, Float4);
    };

    auto cosineOf = [&]() noexcept
    {
        const Double4 r4 = r2 * r2;
        const Double4 tail = -0x1.6c087e89a359dp-10 + r2 * 0x1.99343027bf8c3p-16;
        const Double4 head = 1.0 + r2 * -0x1.ffffffd0c621cp-2;
        const Double4 x6 = r4 * r2;
        return __builtin_convertvector((head + r4 * 0x1.55553e1068f19p-5) + x6 * tail, Float4);
    };

    Float4 result;
    const int quadrant = n[0];

    if (n[1] == quadrant && n[2] == quadrant && n[3] == quadrant)
    {
        if ((quadrant & 1) != 0)
        {
            result = (quadrant & 2) != 0 ? -cosineOf() : cosineOf();
        }
        else
        {
            xs = ((quadrant + 1) & 2) != 0 ? -r : r;
            result = sineOf();
        }
    }
    else
    {
        const Int4 odd = (n & 1) != 0;
        const Int4 flipArgument = ((n + 1) & 2) != 0;
        const Int4 flipCosine = (n & 2) != 0;
        const Int64x4 flip = __builtin_convertvector(flipArgument, Int64x4);
        const Float4 cosine = cosineOf();
        xs = (Double4) (((Int64x4) -r & flip) | ((Int64x4) r & ~flip));
        const Float4 sine = sineOf();
        result = select (odd, select (flipCosine, -cosine, cosine), sine);
    }

    if (! allLanes (handled))
        for (int k = 0; k < 4; ++k)
            if (handled[k] == 0)
                result[k] = std::sin (x[k]);

    return result;
}
} // namespace dsp
