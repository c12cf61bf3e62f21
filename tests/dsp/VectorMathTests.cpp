/*
 * Compares four-lane math functions with scalar ones over about a million or more points each. The
 * two tanh forms that replace scalar code must match bit for bit, so they go through sweep and
 * countMismatches. The approximations go through largestError, which measures them in double
 * against the exact function and returns the worst error for the test to hold against a bound. NaN
 * is tested apart from both, by its own one-value checks.
 */
#include "dsp/DspHelpers.h"
#include "dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // Twelve edge values plus two for each of the 2^20 steps make a multiple of four, so the last
    // load4 ends exactly at the end of the vector. Add or remove edges four at a time.
    std::vector<float> xs { 0.0f, -0.0f, inf, -inf, 1.0e-30f, -1.0e-30f, 1.0f, -1.0f, 22.0f, -22.0f, 0x1.0p-12f, 9.5f };
    for (int i = 0; i < count; ++i)
    {
        // The even points reach lo but stop one step short of hi. Between -30 and 30 they lie
        // about 0.00006 apart, too coarse for tiny inputs, which the second series covers.
        xs.push_back (lo + (hi - lo) * (float) i / (float) count);
        // Climbs from 1e-30 to just under 10, with the sign changing at every step; halfway it is
        // at about 3e-15.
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
    sweep (lo,
           hi,
           [&] (dsp::Float4 v, const float* xs)
           {
               const auto y = vector (v);
               for (int lane = 0; lane < 4; ++lane)
               {
                   const float expected = scalar (xs[lane]);
                   const float actual = y[lane];
                   // Compares bits, not values, because == would accept -0 for +0. Every mismatch
                   // is counted, but only the first five are printed, so a broken function does
                   // not flood the log.
                   if (std::memcmp (&expected, &actual, sizeof (float)) != 0)
                       if (++mismatches <= 5)
                           ADD_FAILURE() << "x = " << xs[lane] << ": " << actual << " instead of " << expected;
               }
           });
    return mismatches;
}
} // namespace

TEST (VectorMath, TanhfGivesTheLibrarysFloatsBitForBit)
{
    EXPECT_EQ (countMismatches (
                   -30.0f,
                   30.0f,
                   [] (auto v) { return dsp::tanhf (v); },
                   [] (float x) { return std::tanh (x); }),
               0);

    // Only the fact of being NaN is required here. NaNs have many bit patterns, so the sweep's
    // bitwise comparison would ask for too much.
    const auto nan = dsp::tanhf (dsp::broadcast (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE (std::isnan (nan[0]));
}

TEST (VectorMath, TanhViaDoubleGivesTheScalarHelpersFloatsBitForBit)
{
    EXPECT_EQ (countMismatches (
                   -12.0f,
                   12.0f,
                   [] (auto v) { return dsp::tanhViaDouble (v); },
                   [] (float x) { return dsp::tanh (x); }),
               0);

    const auto nan = dsp::tanhViaDouble (dsp::broadcast (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE (std::isnan (nan[0]));
}

namespace
{
/** The largest error of a four-at-a-time form against the exact function (in double) at
    count points from lo to hi, evenly spaced or spaced in the logarithm, with both edges. */
template <typename Vector, typename Exact, typename Error>
double largestError (double lo, double hi, bool logSpaced, Vector&& vector, Exact&& exact, Error&& error)
{
    // The loop below includes both ends, which makes 2^20 + 1 points. Three copies of hi then fill
    // the last group of four, so that load4 stays inside the vector.
    constexpr int count = 1 << 20;
    std::vector<float> xs;
    for (int i = 0; i <= count; ++i)
    {
        const double f = (double) i / count;
        // Log spacing needs lo and hi to be non-zero and of the same sign, as it raises hi / lo to
        // a power.
        xs.push_back ((float) (logSpaced ? lo * std::pow (hi / lo, f) : lo + (hi - lo) * f));
    }
    while (xs.size() % 4 != 0)
        xs.push_back ((float) hi);

    double worst = 0.0;
    for (size_t i = 0; i < xs.size(); i += 4)
    {
        // The exact function is given the point already rounded to float, the same number the
        // vector form sees, so rounding the point does not count as error.
        const auto y = vector (dsp::load4 (&xs[i]));
        for (int lane = 0; lane < 4; ++lane)
            worst = std::max (worst, error ((double) y[lane], exact ((double) xs[i + (size_t) lane])));
    }
    return worst;
}
} // namespace

TEST (VectorMath, PowerToDecibelsIsWithinItsBoundOverEveryLevelAFollowerHolds)
{
    // From the 1e-12 floor a level detector adds up to far beyond full scale.
    const double worst = largestError (
        1.0e-12,
        1.0e8,
        true,
        [] (auto v) { return dsp::powerToDecibels (v); },
        [] (double x) { return 10.0 * std::log10 (x); },
        [] (double actual, double expected) { return std::abs (actual - expected); });
    // The bound is absolute, in dB, over levels from -120 to +80 dB.
    EXPECT_LT (worst, 2.0e-5) << "dB";

    // Besides powers of two, these are the smallest and largest normal floats and neighbours of
    // the square roots of 2 and 1/2. The largest float is about 385 dB, where floats lie 0.00003
    // apart, so rounding alone can use up 0.000015 of the bound.
    const float edges[] = {
        1.0f,        0.5f,        2.0f,       std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
        1.41421356f, 1.41421366f, 0.70710677f
    };
    for (const float x : edges)
        EXPECT_NEAR (dsp::powerToDecibels (dsp::broadcast (x))[0], 10.0 * std::log10 ((double) x), 2.0e-5) << x;

    EXPECT_TRUE (std::isnan (dsp::powerToDecibels (dsp::broadcast (std::numeric_limits<float>::quiet_NaN()))[0]));
}

TEST (VectorMath, AttenuationToGainIsWithinItsBoundDownToMinus100Decibels)
{
    // The first point is exactly -100 dB, where the expected gain drops from about 0.00001 to 0. A
    // relative error would divide by zero there, so the absolute one takes over.
    const double worst = largestError (
        -100.0,
        0.0,
        false,
        [] (auto v) { return dsp::attenuationToGain (v); },
        [] (double db) { return db > -100.0 ? std::pow (10.0, db / 20.0) : 0.0; },
        [] (double actual, double expected)
        { return expected > 0.0 ? std::abs (actual / expected - 1.0) : std::abs (actual); });
    EXPECT_LT (worst, 1.0e-6);

    // As juce::Decibels::decibelsToGain has them: exactly 1 at 0 dB, 0 from -100 dB down and for NaN.
    EXPECT_EQ (dsp::attenuationToGain (dsp::broadcast (0.0f))[0], 1.0f);
    for (const float db :
         { -100.0f, -1000.0f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (dsp::attenuationToGain (dsp::broadcast (db))[0], 0.0f) << db;
}

TEST (VectorMath, FastTanhIsWithinItsBoundForEveryFloat)
{
    auto exact = [] (double x) { return std::tanh (x); };
    auto fast = [] (auto v) { return dsp::fastTanh (v); };
    auto absolute = [] (double actual, double expected) { return std::abs (actual - expected); };
    // An absolute bound says little near zero: returning 0 for x = 1e-10 would be off by only
    // 1e-10, yet wrong by 100 %. The relative bound catches that.
    auto relative = [] (double actual, double expected)
    { return expected != 0.0 ? std::abs (actual / expected - 1.0) : std::abs (actual); };

    // Each sign is swept on its own because log spacing cannot cross zero. With hi at 30 the last
    // sweep starts near 3e-39, below the smallest normal float.
    for (const double hi : { 30.0, -30.0 })
    {
        EXPECT_LT (largestError (0.0, hi, false, fast, exact, absolute), 1.5e-7) << hi;
        EXPECT_LT (largestError (0.0, hi, false, fast, exact, relative), 6.0e-7) << hi;
        EXPECT_LT (largestError (hi * 1.0e-40, hi, true, fast, exact, relative), 6.0e-7)
            << hi; // through the tiny values
    }

    for (const float x : { 0.0f,
                           -0.0f,
                           0.25f,
                           -0.25f,
                           9.0f,
                           -9.0f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() })
        EXPECT_NEAR (dsp::fastTanh (dsp::broadcast (x))[0], std::tanh ((double) x), 1.5e-7) << x;
    EXPECT_TRUE (std::isnan (dsp::fastTanh (dsp::broadcast (std::numeric_limits<float>::quiet_NaN()))[0]));
}
