#include "dsp/DspHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (DspHelpers, TanhIsTheCorrectlyRoundedValue)
{
    // Every 97th float between 1e-30 and 12, both signs, plus the edges of the shortcuts.
    int checked = 0;
    for (std::uint32_t bits = 0x0DA24260u; bits < 0x41400000u; bits += 97u)
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));

        for (float v : { x, -x })
        {
            const auto expected = (float) std::tanh ((double) v);
            ASSERT_EQ (dsp::tanh (v), expected) << v;
            ASSERT_NEAR (dsp::tanh (v), std::tanh (v), std::abs (expected) * 2.4e-7f)
                << v; // tanhf is off by one unit at most
        }
        ++checked;
    }
    EXPECT_GT (checked, 1000000);

    for (float v : { 0x1.0p-12f, 0x1.0p-12f * 0.999f, 9.5f, 9.51f, 0.0f, -0.0f })
        EXPECT_EQ (dsp::tanh (v), (float) std::tanh ((double) v)) << v;

    EXPECT_TRUE (std::signbit (dsp::tanh (-0.0f)));
    EXPECT_EQ (dsp::tanh (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ (dsp::tanh (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE (std::isnan (dsp::tanh (std::numeric_limits<float>::quiet_NaN())));
}

TEST (DspHelpers, DelayLineReadWrapsAndInterpolates)
{
    const float line[] { 10.0f, 20.0f, 30.0f, 40.0f };

    struct Case
    {
        int writeIndex;
        float delay, expected;
    };

    const Case cases[] {
        { 2, 1.0f, 20.0f }, // one behind
        { 2, 0.5f, 25.0f }, // between 1 and 2
        { 0, 1.0f, 40.0f }, // wraps back to the end
        { 0, 0.25f, 17.5f }, // between the last and the first (p = 3.75)
        { 1, 4.0f, 20.0f }, // a whole line behind is the write position itself
        { 3, -1.0f, 10.0f }, // ahead wraps forward
        { 1, 9.0f, 10.0f }, // more than a line behind wraps repeatedly
    };

    for (auto& c : cases)
        EXPECT_FLOAT_EQ (dsp::readDelayLine (line, 4, c.writeIndex, c.delay), c.expected)
            << "write " << c.writeIndex << ", delay " << c.delay;
}

TEST (DspHelpers, OnePoleCornerAndSmoothedTargets)
{
    EXPECT_FLOAT_EQ (dsp::onePoleCoefficient (6000.0, 48000.0),
                     (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 0.125));

    dsp::LinearSmoothed smoothed;
    smoothed.reset (48000.0, 0.05);
    smoothed.setCurrentAndTargetValue (0.35f);

    dsp::setTarget (smoothed, 0.35f * (1.0f + 1.0e-8f)); // within rounding: no new ramp
    EXPECT_FALSE (smoothed.isSmoothing());

    dsp::setTarget (smoothed, 0.36f);
    EXPECT_TRUE (smoothed.isSmoothing());
    for (int i = 0; i < 2400; ++i)
        smoothed.getNextValue();
    EXPECT_EQ (smoothed.getCurrentValue(), 0.36f);
}
