#include "dsp/DspHelpers.h"
#include "dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// The four-at-a-time tanh forms must give the very floats of the scalar functions the stages
// used before: the chain's sound is compared bit for bit downstream of them.
namespace
{
/** Two million points from lo to hi, evenly spaced and spaced in the logarithm of |x|, with
    the edges, four at a time. */
template <typename Check>
void sweep (float lo, float hi, Check&& check)
{
    constexpr int count = 1 << 20;
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> xs { 0.0f, -0.0f, inf, -inf, 1.0e-30f, -1.0e-30f, 1.0f, -1.0f, 22.0f, -22.0f, 0x1.0p-12f, 9.5f };
    for (int i = 0; i < count; ++i)
    {
        xs.push_back (lo + (hi - lo) * (float) i / (float) count);
        const auto magnitude = (float) (1.0e-30 * std::pow (1.0e31, (double) i / count));
        xs.push_back (i % 2 == 0 ? magnitude : -magnitude);
    }

    for (size_t i = 0; i < xs.size(); i += 4)
        check (dsp::load4 (&xs[i]), &xs[i]);
}

template <typename Vector, typename Scalar>
int countMismatches (float lo, float hi, Vector&& vector, Scalar&& scalar)
{
    int mismatches = 0;
    sweep (lo, hi, [&] (dsp::Float4 v, const float* xs)
           {
        const auto y = vector (v);
        for (int lane = 0; lane < 4; ++lane)
        {
            const float expected = scalar (xs[lane]);
            const float actual = y[lane];
            if (std::memcmp (&expected, &actual, sizeof (float)) != 0)
                if (++mismatches <= 5)
                    ADD_FAILURE() << "x = " << xs[lane] << ": " << actual << " instead of " << expected;
        } });
    return mismatches;
}
} // namespace

TEST (VectorMath, TanhfGivesTheLibrarysFloatsBitForBit)
{
    EXPECT_EQ (countMismatches (
                   -30.0f,
                   30.0f,
                   [] (auto v)
                   { return dsp::tanhf (v); },
                   [] (float x)
                   { return std::tanh (x); }),
               0);

    const auto nan = dsp::tanhf (dsp::broadcast (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE (std::isnan (nan[0]));
}

TEST (VectorMath, TanhViaDoubleGivesTheScalarHelpersFloatsBitForBit)
{
    EXPECT_EQ (countMismatches (
                   -12.0f,
                   12.0f,
                   [] (auto v)
                   { return dsp::tanhViaDouble (v); },
                   [] (float x)
                   { return dsp::tanh (x); }),
               0);

    const auto nan = dsp::tanhViaDouble (dsp::broadcast (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE (std::isnan (nan[0]));
}
