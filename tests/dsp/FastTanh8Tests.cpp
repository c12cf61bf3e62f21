/*
 * Feeds about 2.1 million inputs through the eight-lane tanh and compares each result with the
 * four-lane function, bit for bit. probes() builds inputs whose number is a multiple of eight,
 * instructionSets() lists the forms that may run on this processor, and the test shapes a copy of
 * the inputs in place before comparing it with expected().
 */
#include "dsp/FastTanh8.h"
#include "dsp/WideLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// dsp::scaledFastTanh8 must give in every lane the float of dsp::fastTanh of the scaled value,
// divided by the scale, through the baseline instruction set and through AVX2.
namespace
{
void shapeBaseline (float* values, float scale) { dsp::scaledFastTanh8 (values, scale); }

#if KETTLEWAX_WIDE_LANES
// Built for the wide target, so it may be called only once dsp::wideLanes() has said yes;
// instructionSets() sees to that.
KETTLEWAX_WIDE_TARGET void shapeWide (float* values, float scale) { dsp::scaledFastTanh8 (values, scale); }
#endif

float expected (float value, float scale)
{
    const float x = scale * value;
    return dsp::fastTanh (dsp::Float4 { x, x, x, x })[0] / scale; // (broadcast would turn -0 into 0)
}

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

/** Every 2039th bit pattern (both signs, denormals, infinities, NaNs) and the edges of the
    function's pieces. */
std::vector<float> probes()
{
    std::vector<float> values;
    // A 64-bit counter, because a 32-bit one would wrap round before it exceeded 0xffffffff and
    // the loop would never end.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 2039)
    {
        float x;
        const auto b = (std::uint32_t) bits;
        std::memcpy (&x, &b, sizeof (x));
        values.push_back (x);
    }

    const float inf = std::numeric_limits<float>::infinity();
    // Each edge goes in with its two neighbouring floats. step * inf is the direction for
    // nextafter; step 0 takes the value itself, since 0 * inf would be NaN.
    for (const float x : { 0.0f,
                           -0.0f,
                           inf,
                           -inf,
                           std::numeric_limits<float>::quiet_NaN(),
                           0.25f,
                           -0.25f,
                           0.2083333f,
                           7.5f,
                           9.0f,
                           -9.0f,
                           10.8f,
                           1.0e-30f,
                           3.0e38f })
        for (const float step : { 0.0f, 1.0f, -1.0f })
            values.push_back (step == 0.0f ? x : std::nextafter (x, step * inf));

    // The kernel works on eight floats a call, so a shorter tail would let the last call run past
    // the end. 2106409 patterns and 14 * 3 edges make 2106451 values, which take five fillers.
    while (values.size() % 8 != 0)
        values.push_back (0.5f);
    return values;
}

using Shape = void (*) (float*, float);

std::vector<std::pair<const char*, Shape>> instructionSets()
{
    std::vector<std::pair<const char*, Shape>> sets { { "baseline", shapeBaseline } };
#if KETTLEWAX_WIDE_LANES
    // Asked at run time as well: a build may hold the AVX2 form and still run on a processor
    // without it.
    if (dsp::wideLanes())
        sets.push_back ({ "AVX2", shapeWide });
#endif
    return sets;
}
} // namespace

TEST (FastTanh8, EachLaneGivesTheFourLaneFunctionsFloat)
{
    const auto values = probes();

    for (const auto& [name, shape] : instructionSets())
        for (const float scale : { 1.2f, 1.0f, 0.3f })
        {
            // Shaping overwrites its input, and expected() still needs the original values.
            std::vector<float> shaped = values;
            for (size_t k = 0; k < shaped.size(); k += 8)
                shape (&shaped[k], scale);

            int differences = 0;
            for (size_t k = 0; k < values.size(); ++k)
            {
                const float want = expected (values[k], scale);
                // Bits tell -0 from 0, which == would not. A NaN may match a NaN with other bits.
                const bool same = bitsOf (shaped[k]) == bitsOf (want) || (want != want && shaped[k] != shaped[k]);
                // Every mismatch is counted, but only the first five are printed.
                if (! same && ++differences <= 5)
                    ADD_FAILURE() << name << ", scale " << scale << ": tanh lane of " << values[k] << " gives "
                                  << shaped[k] << ", not " << want;
            }
            EXPECT_EQ (differences, 0) << name << ", scale " << scale;
        }
}
