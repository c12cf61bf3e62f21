#include "dsp/OutputLimiter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
OutputLimiter preparedLimiter (double rate = 48000.0)
{
    OutputLimiter limiter;
    limiter.prepare (rate, 48000);
    return limiter;
}

juce::AudioBuffer<float> constantStereo (float left, float right, int n)
{
    juce::AudioBuffer<float> buffer (2, n);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), left, n);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, n);
    return buffer;
}
} // namespace

TEST (OutputStage, NothingLeavesAbove098)
{
    auto limiter = preparedLimiter();
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 40.0f);

    limiter.process (buffer, buffer.getNumSamples(), {});
    EXPECT_LE (buffer.getMagnitude (0, buffer.getNumSamples()), 0.98f);
}

TEST (OutputStage, QuietSamplesPassUnchangedAndLoudOnesBendOnTheKnee)
{
    auto limiter = preparedLimiter();
    auto buffer = constantStereo (0.9f, -0.5f, 64);
    limiter.process (buffer, 64, {});
    EXPECT_EQ (buffer.getSample (0, 63), 0.9f);
    EXPECT_EQ (buffer.getSample (1, 63), -0.5f);

    // 0.95 is under the limiter's threshold but above the knee.
    auto bent = constantStereo (0.95f, -0.95f, 1);
    limiter.process (bent, 1, {});
    const float expected = 0.9f + (0.98f - 0.9f) * std::tanh ((0.95f - 0.9f) / (0.98f - 0.9f));
    EXPECT_FLOAT_EQ (bent.getSample (0, 0), expected);
    EXPECT_FLOAT_EQ (bent.getSample (1, 0), -expected);
}

TEST (OutputStage, SustainedPeakOfTwoSettlesGainAt049)
{
    auto limiter = preparedLimiter();
    auto buffer = constantStereo (2.0f, 0.1f, 48000);
    limiter.process (buffer, buffer.getNumSamples(), {});
    EXPECT_NEAR (limiter.limiterGain, 0.49f, 1.0e-4f);

    // And recovers towards unity with the 100 ms release once the peak has gone.
    auto quiet = constantStereo (0.1f, 0.1f, 4800);
    limiter.process (quiet, quiet.getNumSamples(), {});
    EXPECT_NEAR (limiter.limiterGain, 1.0f - 0.51f * std::exp (-1.0f), 0.01f);
}
