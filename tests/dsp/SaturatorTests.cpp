/*
 * Holds Saturator to its formula at 48 kHz: exact pass-through at zero mix, unity gain for quiet
 * signals, the tilt weights, the flat levels at full drive, and independence of block size.
 * Buffers go through runInBlocks, which processes them in place and asks for settings at each
 * block start. Tests of settled behaviour skip the first 960 samples, or fill them with silence,
 * because the settings are still gliding there. Each render prepares its own Saturator, so no
 * filter or glide state carries over.
 */
#include "dsp/Saturator.h"

#include "dsp/ChainTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int maximumBlock = 1 << 19; // above the longest block these tests hand over
constexpr int rampSamples = 960; // 20 ms at 48 kHz

juce::AudioBuffer<float> sine (int numSamples, float amplitude, double hz)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
        buffer.setSample (0, i, v);
        // The right channel is the left inverted at half level, so a left sample of 1 pairs with
        // -0.5.
        buffer.setSample (1, i, -0.5f * v);
    }
    return buffer;
}

struct Settings
{
    float drive, tone, mix;
};

/** Runs the unit over the buffer in blocks of the given sizes (cycled), reading the settings
    of each block from settingsAt (block start sample). */
template <typename SettingsAt>
void runInBlocks (Saturator& saturator,
                  juce::AudioBuffer<float>& buffer,
                  const std::vector<int>& sizes,
                  SettingsAt settingsAt)
{
    int start = 0;
    // The sizes must be positive and the list not empty, or the loop could not advance. With { 1,
    // 7, 333 } the blocks start at 0, 1, 8, 341, 342 and so on.
    for (size_t b = 0; start < buffer.getNumSamples(); ++b)
    {
        // The last block is cut to what is left: 6960 samples in blocks of 333 end with one of
        // 300.
        const int n = juce::jmin (sizes[b % sizes.size()], buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, n);
        // Settings are read once per block, so a change that falls inside a block takes effect
        // only at the next one.
        const Settings s = settingsAt (start);
        saturator.process (view, n, { s.drive, s.tone, s.mix });
        start += n;
    }
}

/** The stage written out plainly from its description: JUCE's linear smoothing, then the
    shaper, the 800 Hz split, the tilt and the mix, per sample. */
struct ReferenceSaturator
{
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    Smoothed drive, makeup, tone, mix;
    float state[2] = {};
    // One-pole coefficient for 800 Hz at 48 kHz, about 0.9006, so the low side moves about 10 % of
    // the way to its input on each sample.
    float a = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 800.0 / rate);

    ReferenceSaturator()
    {
        for (auto* s : { &drive, &makeup, &tone, &mix })
            s->reset (rate, 0.02);
        // The glides start from 6 dB of drive (20 x 0.3), its make-up of -3.84 dB (-0.64 x 6), a
        // flat tone and full mix. The comparison covers the first glide too, so these starting
        // points must agree with those of a freshly prepared Saturator.
        drive.setCurrentAndTargetValue (std::pow (10.0f, 0.3f));
        makeup.setCurrentAndTargetValue (std::pow (10.0f, -0.192f));
        tone.setCurrentAndTargetValue (0.0f);
        mix.setCurrentAndTargetValue (1.0f);
    }

    void block (juce::AudioBuffer<float>& buffer, int start, int n, Settings s)
    {
        // Setting a target equal to the current one leaves a running glide alone, so repeating
        // this for every block does not restart the 20 ms.
        drive.setTargetValue (juce::Decibels::decibelsToGain (s.drive));
        makeup.setTargetValue (juce::Decibels::decibelsToGain (-0.64f * s.drive));
        tone.setTargetValue (s.tone * 0.01f);
        mix.setTargetValue (s.mix * 0.01f);

        for (int i = start; i < start + n; ++i)
        {
            // The glides advance once per sample, outside the channel loop. Reading them per
            // channel would run them at double speed and give the two channels different gains.
            const float gD = drive.getNextValue(), gM = makeup.getNextValue();
            const float k = tone.getNextValue(), x = mix.getNextValue();
            for (int c = 0; c < 2; ++c)
            {
                const float v = buffer.getSample (c, i);
                // Adding tanh (0.093) back makes zero in give zero out despite the bias. The
                // factor 1.0087 is 1 / (1 - tanh² (0.093)), which restores a slope of 1 around
                // zero.
                const float w = (std::tanh (v * gD - 0.093f) + std::tanh (0.093f)) * 1.0087f * gM;
                state[c] += (w - state[c]) * (1.0f - a);
                // The high side is the remainder, so low + high is w again and a tone of 0 changes
                // nothing. At k = 1 the weights are 0.3 and 1.7, at k = -1 the reverse.
                const float low = state[c], high = w - low;
                const float y = (1.0f - 0.7f * k) * low + (1.0f + 0.7f * k) * high;
                buffer.setSample (c, i, y * x + v * (1.0f - x));
            }
        }
    }
};

// Both buffers need two channels, and b must be at least as long as a.
float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
{
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}
} // namespace

TEST (SaturatorTest, MixZeroGivesTheInputExactlyOnceTheMixHasGlided)
{
    Saturator saturator;
    saturator.prepare (rate, maximumBlock);

    auto buffer = chaintest::noiseBuffer (rampSamples + 4000, 0.9f, 11);
    const auto input = buffer;
    // Strong drive and tone make the wet path very different from the input, so any remainder of
    // it would show.
    runInBlocks (saturator, buffer, { 480 }, [] (int) { return Settings { 24.0f, 80.0f, 0.0f }; });

    // Equality can be exact because y x 0 + v x 1 is v itself once the mix has reached 0.
    for (int c = 0; c < 2; ++c)
        for (int i = rampSamples; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << "channel " << c << " sample " << i;
}

// At 0 dB both drive and make-up are 1, leaving only the shaper's slope near zero. The tolerance
// of 2e-7 is 2e-4 of the 0.001 peak.
TEST (SaturatorTest, QuietSignalAtZeroDriveAndToneKeepsUnityGain)
{
    Saturator saturator;
    saturator.prepare (rate, maximumBlock);
    auto buffer = sine (9600, 0.001f, 1000.0);
    const auto input = buffer;
    runInBlocks (saturator, buffer, { 512 }, [] (int) { return Settings { 0.0f, 0.0f, 100.0f }; });

    // Second-order curvature at 1e-3 is about 1e-4 relative; the gain itself is within 1e-4.
    for (int i = rampSamples; i < buffer.getNumSamples(); ++i)
        ASSERT_NEAR (buffer.getSample (0, i), input.getSample (0, i), 2.0e-7f) << i;
}

TEST (SaturatorTest, TiltWeightsTheTwoSidesOfTheEightHundredHertzSplit)
{
    // With the tone glided to its target over silence (which leaves the filter at rest), the
    // output is (1 - 0.7 k) x low + (1 + 0.7 k) x high of the tone-0 output.
    const auto input = chaintest::noiseBuffer (6000, 0.5f, 5);

    auto renderAt = [&input] (float tone)
    {
        Saturator saturator;
        saturator.prepare (rate, maximumBlock);
        juce::AudioBuffer<float> buffer (2, rampSamples + input.getNumSamples());
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, rampSamples, input, c, 0, input.getNumSamples());
        runInBlocks (saturator, buffer, { 333 }, [tone] (int) { return Settings { 6.0f, tone, 100.0f }; });
        return buffer;
    };

    // At tone 0 both weights are 1, so this render is the shaped signal from before the split, and
    // the loop below can split it again by itself.
    const auto flat = renderAt (0.0f);
    const float a = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 800.0 / rate);

    for (const float tone : { -100.0f, -50.0f, 50.0f, 100.0f })
    {
        const auto tilted = renderAt (tone);
        // A tone of 50 gives k = 0.5 and so weights of 0.65 and 1.35.
        const float lowWeight = 1.0f - 0.7f * tone * 0.01f, highWeight = 1.0f + 0.7f * tone * 0.01f;

        for (int c = 0; c < 2; ++c)
        {
            float low = 0.0f;
            for (int i = rampSamples; i < flat.getNumSamples(); ++i)
            {
                const float w = flat.getSample (c, i);
                low += (w - low) * (1.0f - a);
                ASSERT_NEAR (tilted.getSample (c, i), lowWeight * low + highWeight * (w - low), 2.0e-6f)
                    << "tone " << tone << " sample " << i;
            }
        }
    }
}

TEST (SaturatorTest, FullDriveTurnsAFullScaleSineIntoAnAsymmetricSquare)
{
    Saturator saturator;
    saturator.prepare (rate, maximumBlock);
    auto buffer = sine (9600, 1.0f, 100.0);
    runInBlocks (saturator, buffer, { 512 }, [] (int) { return Settings { 24.0f, 0.0f, 100.0f }; });

    // The make-up at 24 dB of drive: -0.64 x 24 = -15.36 dB, a gain of about 0.171.
    const float makeup = juce::Decibels::decibelsToGain (-15.36f);
    // With tanh at its limits of 1 and -1 the bias shifts both levels upwards, giving about 0.188
    // at the top and -0.156 at the bottom.
    const float top = (1.0f + std::tanh (0.093f)) * 1.0087f * makeup;
    const float bottom = (-1.0f + std::tanh (0.093f)) * 1.0087f * makeup;

    const auto range = buffer.findMinMax (0, rampSamples, buffer.getNumSamples() - rampSamples);
    EXPECT_NEAR (range.getEnd(), top, 1.0e-3f);
    EXPECT_NEAR (range.getStart(), bottom, 1.0e-3f);
    // These plain numbers check the level without relying on the formula above.
    EXPECT_NEAR (range.getEnd(), 0.19f, 0.005f);
    EXPECT_NEAR (range.getStart(), -0.16f, 0.005f);

    // Most of each half-cycle sits at the flat top or bottom.
    int flat = 0;
    for (int i = rampSamples; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i) - top) < 0.01f || std::abs (buffer.getSample (0, i) - bottom) < 0.01f)
            ++flat;
    EXPECT_GT (flat, (buffer.getNumSamples() - rampSamples) * 8 / 10);
}

TEST (SaturatorTest, MatchesThePlainFormulaSampleBySampleWhileSettingsMove)
{
    // The changes at 3000, 6000 and 9000 are multiples of the 500-sample block, so both sides see
    // them on the same sample. Each 960-sample glide runs across block boundaries.
    auto settingsAt = [] (int start)
    {
        if (start < 3000)
            return Settings { 0.0f, 0.0f, 100.0f };
        if (start < 6000)
            return Settings { 24.0f, -100.0f, 40.0f };
        if (start < 9000)
            return Settings { 13.5f, 75.0f, 100.0f };
        return Settings { 3.0f, 20.0f, 0.0f };
    };

    const std::vector<int> sizes { 500 };
    auto expected = chaintest::noiseBuffer (12000, 1.2f, 3);
    // Copied before the reference runs, since both sides overwrite their buffer.
    auto actual = expected;

    ReferenceSaturator reference;
    for (int start = 0; start < expected.getNumSamples(); start += 500)
        reference.block (expected, start, 500, settingsAt (start));

    Saturator saturator;
    saturator.prepare (rate, maximumBlock);
    runInBlocks (saturator, actual, sizes, settingsAt);

    EXPECT_LT (maxAbsDifference (expected, actual), 1.0e-6f);
}

TEST (SaturatorTest, BlockSizeDoesNotChangeTheResultWhileSettingsHold)
{
    const auto input = chaintest::noiseBuffer (8000, 1.0f, 21);
    auto constant = [] (int) { return Settings { 17.0f, -35.0f, 70.0f }; };

    auto whole = input;
    Saturator one;
    one.prepare (rate, maximumBlock);
    runInBlocks (one, whole, { 8000 }, constant);

    auto pieces = input;
    Saturator many;
    many.prepare (rate, maximumBlock);
    // The short blocks cut the opening glide and the filter's history at many points, which shows
    // whether both carry over from call to call.
    runInBlocks (many, pieces, { 1, 7, 333 }, constant);

    EXPECT_LT (maxAbsDifference (whole, pieces), 1.0e-6f);
}
