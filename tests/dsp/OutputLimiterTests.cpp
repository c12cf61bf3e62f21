/*
 * Drives the output limiter with noise, constants and non-finite samples and checks its two steps:
 * a smoothed gain shared by both channels, then a tanh knee between 0.9 and 0.98. Early tests
 * check single properties against numbers worked out by hand. The last one runs a scalar model of
 * the whole formula and expects the same bits at seven block sizes, so the gain has to carry over
 * from one process call to the next. A limiter is prepared before its first block.
 */
#include "dsp/OutputLimiter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Hands each caller a limiter of its own with fresh state. 48000 is also the length of the longest
// buffer these tests pass to process.
OutputLimiter preparedLimiter (double rate = 48000.0)
{
    OutputLimiter limiter;
    limiter.prepare (rate, 48000);
    return limiter;
}

using testhelpers::constantStereo;
} // namespace

// The noise reaches 40 while the gain starts at 1 and takes milliseconds to fall, so early samples
// leave the gain step far above the ceiling and the knee has to hold them.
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
    // Exact equality: a peak of 0.9 is under 0.98, so the gain stays at 1, and 0.9 itself still
    // belongs to the straight part of the curve.
    EXPECT_EQ (buffer.getSample (0, 63), 0.9f);
    EXPECT_EQ (buffer.getSample (1, 63), -0.5f);

    // 0.95 is under the limiter's threshold but above the knee.
    auto bent = constantStereo (0.95f, -0.95f, 1);
    // The gain is still 1 here, so the knee acts alone: 0.9 + 0.08 * tanh (0.625) is about 0.9444.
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
    // The louder channel sets the gain for both: 0.98 / 2 = 0.49. One second is several hundred
    // times the 1.5 ms attack, so the gain has settled.
    EXPECT_NEAR (limiter.limiterGain, 0.49f, 1.0e-4f);

    // And recovers towards unity with the 100 ms release once the peak has gone.
    auto quiet = constantStereo (0.1f, 0.1f, 4800);
    limiter.process (quiet, quiet.getNumSamples(), {});
    // 4800 samples are one release time constant, so the gap of 0.51 shrinks to 0.51 / e, about
    // 0.19, and the gain is near 0.81.
    EXPECT_NEAR (limiter.limiterGain, 1.0f - 0.51f * std::exp (-1.0f), 0.01f);
}

TEST (OutputStage, EverySampleIsTheStepByStepFormulasAtAnyBlockSize)
{
    // The formula one frame after another, as a reference: quiet stretches, the knee, loud
    // bursts, the long release that settles, and samples that are not numbers.
    const double rate = 48000.0;
    // Worked out in double and rounded to float once; another order of rounding could change the
    // last bits of each sample. 1.5 ms is 72 samples, a step of about 0.0138.
    const float attack = (float) (1.0 - std::exp (-1.0 / (0.0015 * rate)));
    const float release = (float) (1.0 - std::exp (-1.0 / (0.1 * rate)));
    // Takes the buffer by value, so the input stays intact for the limiter runs.
    auto reference = [&] (juce::AudioBuffer<float> buffer)
    {
        float gain = 1.0f;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float l = buffer.getSample (0, i), r = buffer.getSample (1, i);
            const float peak = juce::jmax (std::abs (l), std::abs (r));
            // A NaN peak fails the comparison and gives a target of 1; an infinite one gives 0.98
            // / inf = 0. The gain stays finite either way.
            const float target = peak > 0.98f ? 0.98f / peak : 1.0f;
            // The gain moves before it is applied, so a peak already lowers its own frame. Falling
            // uses the attack step, rising the release.
            gain += (target - gain) * (gain > target ? attack : release);
            for (int c = 0; c < 2; ++c)
            {
                const float x = buffer.getSample (c, i) * gain;
                const float width = 0.98f - 0.9f;
                buffer.setSample (c,
                                  i,
                                  std::abs (x) <= 0.9f
                                      ? x
                                      : std::copysign (0.9f + width * std::tanh ((std::abs (x) - 0.9f) / width), x));
            }
        }
        return buffer;
    };

    struct Stretch
    {
        int length;
        float amplitude;
        bool steady = false; // the amplitude itself on both channels, not noise
    };
    // Odd lengths put the changes of level inside blocks. The 60000 quiet samples last 12.5
    // release time constants, and the steady stretch holds a target of 0.49.
    const Stretch stretches[] { { 4801, 0.85f }, { 4799, 0.97f },       { 2403, 3.0f }, { 60000, 0.5f },
                                { 3001, 0.97f }, { 7, 1.5f },           { 5000, 0.6f }, { 3, 0.99f },
                                { 6000, 0.95f }, { 20000, 2.0f, true }, { 3000, 0.5f } };
    int total = 0;
    for (auto& stretch : stretches)
        total += stretch.length;

    juce::Random random (3);
    juce::AudioBuffer<float> input (2, total);
    int start = 0;
    for (auto& stretch : stretches)
    {
        for (int i = start; i < start + stretch.length; ++i)
            for (int c = 0; c < 2; ++c)
                input.setSample (c,
                                 i,
                                 stretch.steady ? stretch.amplitude
                                                : stretch.amplitude * (2.0f * random.nextFloat() - 1.0f));
        start += stretch.length;
    }
    // Both NaNs fall in the long quiet stretch (samples 12003 to 72002), one on each channel. The
    // infinity comes near the end of the 0.6 stretch, just before the short burst at 0.99.
    input.setSample (0, 70001, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 70102, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 80003, -std::numeric_limits<float>::infinity());

    const auto expected = reference (input);

    for (int blockSize : { 1, 3, 4, 7, 64, 512, 4096 })
    {
        auto limiter = preparedLimiter (rate);
        auto out = input;
        juce::AudioBuffer<float> block (2, blockSize);
        for (int from = 0; from < total; from += blockSize)
        {
            // The last block is usually short: at 4096 it has 2518 of the 109014 frames. What lies
            // beyond n in block is left over from the call before and is not copied back.
            const int n = juce::jmin (blockSize, total - from);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, out, c, from, n);
            limiter.process (block, n, {});
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, from, block, c, 0, n);
        }

        // Compared as bytes, so even the NaNs must have the same bits here. Mismatches are all
        // counted, the first five printed.
        int mismatches = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < total; ++i)
                if (std::memcmp (out.getReadPointer (c, i), expected.getReadPointer (c, i), sizeof (float)) != 0
                    && mismatches++ < 5)
                    ADD_FAILURE() << "channel " << c << ", sample " << i << " of blocks of " << blockSize << ": "
                                  << out.getSample (c, i) << " instead of " << expected.getSample (c, i);
        EXPECT_EQ (mismatches, 0) << "blocks of " << blockSize;
    }
}
