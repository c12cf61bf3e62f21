/*
 * Checks Smash, a three-band compressor split at 98.3 and 1660 Hz, from its parts to the whole.
 * The gain curve, the fixed coefficients and a single BandCompressor are tested directly. The full
 * stage is then compared with JUCE Linkwitz-Riley filters, either as all-passes for signals below
 * the knees or as split bands fed to referenceCompress, a double-precision model. The remaining
 * tests compare runs with each other across block sizes and instruction sets, and count
 * allocations. Processing is in place, so each test copies its input first where it needs it
 * again, and each run uses a freshly prepared Smash unless repeated calls are the point.
 */
#include "dsp/Smash.h"
#include "support/AllocationCounter.h"

#include "dsp/ChainTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int maxBlock = 512;
using Crossover = juce::dsp::LinkwitzRileyFilter<float>;
using CrossoverType = juce::dsp::LinkwitzRileyFilterType;

// Both channels carry the same sample, so the detector's mean over the two equals the square of
// either one.
juce::AudioBuffer<float> sine (int numSamples, float amplitude, double hz)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return buffer;
}

void runInBlocks (Smash& smash, juce::AudioBuffer<float>& buffer, const std::vector<int>& sizes)
{
    int start = 0;
    for (size_t b = 0; start < buffer.getNumSamples(); ++b)
    {
        // The last block is cut to the samples left: 6000 samples in the cycle 1, 7, 333 end with
        // a block of 195.
        const int n = juce::jmin (sizes[b % sizes.size()], buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, n);
        smash.process (view, n, {});
        start += n;
    }
}

// Each call returns a filter with its own empty history. Give every signal path its own, because a
// filter that has already run would carry the end of one signal into the start of the next.
Crossover makeCrossover (CrossoverType type, float hz)
{
    Crossover filter;
    filter.prepare ({ rate, (juce::uint32) 1 << 16, 2 });
    filter.setType (type);
    filter.setCutoffFrequency (hz);
    return filter;
}

// Runs the whole buffer in one call and overwrites it. The filters are prepared for 65536 samples,
// more than any test passes here.
void filterWhole (Crossover& filter, juce::AudioBuffer<float>& buffer)
{
    juce::dsp::AudioBlock<float> block (buffer);
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
}

/** One band compressor written out plainly in double precision. */
void referenceCompress (juce::AudioBuffer<float>& band, double thresholdDb, double attackMs, double releaseMs)
{
    // The nominal times are shortened to 0.3 of their value: 102 ms becomes 30.6 ms, or 1468.8
    // samples, for a coefficient of about 0.00068.
    const double attack = 1.0 - std::exp (-1.0 / (attackMs * 0.3 * 0.001 * rate));
    const double release = 1.0 - std::exp (-1.0 / (releaseMs * 0.3 * 0.001 * rate));
    // The 6 dB raise, a factor of about 1.995, comes before the detector, so the threshold applies
    // to the raised level.
    const double preGain = std::pow (10.0, 0.3);
    double envelope = 0.0;

    for (int i = 0; i < band.getNumSamples(); ++i)
    {
        const double left = band.getSample (0, i) * preGain, right = band.getSample (1, i) * preGain;
        // One power for both channels leads to one gain for both, which keeps the stereo balance.
        const double m = (left * left + right * right) / 2.0;
        // A rising power uses the attack coefficient and a falling or equal one the release.
        envelope += (m - envelope) * (envelope < m ? attack : release);
        // The small constant keeps the logarithm finite on silence, which reads -120 + 2.5 =
        // -117.5 dB.
        const double o = 10.0 * std::log10 (envelope + 1e-12) + 2.5 - thresholdDb;
        // The knee runs from 3 dB under the threshold to 3 dB over it. Its ends meet the other
        // branches: at o = -3 the change is 0, and at o = 3 the square gives 36 / 12 = 3, the same
        // -9/7 dB as the straight line. Above the knee the level rises 4 dB for every 7 dB of
        // input.
        const double change = 2.0 * o > 6.0    ? -(3.0 / 7.0) * o
                              : 2.0 * o > -6.0 ? -(3.0 / 7.0) * (o + 3.0) * (o + 3.0) / 12.0
                                               : 0.0;
        const double gain = std::pow (10.0, change / 20.0);
        band.setSample (0, i, (float) (left * gain));
        band.setSample (1, i, (float) (right * gain));
    }
}

} // namespace

TEST (SmashTest, GainCurveFollowsTheKneeAndRatio)
{
    struct Case
    {
        // The level in dB relative to the threshold, and the gain change it should cause. The
        // cases take in both ends of the knee, -3 and 3, and its middle, where 3² / 12 = 0.75 is
        // multiplied by -3/7.
        float overshoot, expectedDb;
    };

    for (const auto& [overshoot, expectedDb] : { Case { -10.0f, 0.0f },
                                                 Case { -3.0f, 0.0f },
                                                 Case { 0.0f, -0.75f * 3.0f / 7.0f },
                                                 Case { 3.0f, -9.0f / 7.0f },
                                                 Case { 3.5f, -1.5f },
                                                 Case { 9.0f, -27.0f / 7.0f },
                                                 Case { 21.0f, -9.0f } })
        EXPECT_NEAR (Smash::BandCompressor::gainChangeDb (-23.2f + overshoot, -23.2f), expectedDb, 1.0e-5f)
            << overshoot;
}

TEST (SmashTest, BandsHaveTheirFixedCoefficients)
{
    Smash smash;
    smash.prepare (rate, maxBlock);

    // Attack and release in ms for the low, mid and high band, already multiplied by 0.3: the low
    // band's 156 and 364 ms give 46.8 and 109.2.
    const float times[3][2] = { { 46.8f, 109.2f }, { 30.6f, 84.6f }, { 23.85f, 65.7f } };
    const float thresholds[3] = { -21.8f, -23.2f, -22.0f };

    for (int b = 0; b < 3; ++b)
    {
        EXPECT_FLOAT_EQ (smash.band (b).thresholdDb, thresholds[b]);
        EXPECT_NEAR (smash.band (b).attackCoefficient, 1.0 - std::exp (-1.0 / (times[b][0] * 0.001 * rate)), 1.0e-7);
        EXPECT_NEAR (smash.band (b).releaseCoefficient, 1.0 - std::exp (-1.0 / (times[b][1] * 0.001 * rate)), 1.0e-7);
        EXPECT_EQ (smash.band (b).envelope, 0.0f);
    }
}

TEST (SmashTest, BandCompressorFollowsTheLiteralStepsBitForBitAcrossTheKnee)
{
    // A swell from silence through the knee and back: the below-knee shortcut must not change
    // a single sample.
    const int length = 48000;
    juce::AudioBuffer<float> band (2, length);
    for (int i = 0; i < length; ++i)
    {
        // Half a sine period, so the swell starts and ends near zero. At its top the raised mean
        // square is about 0.005, which reads -20.5 dB, about 2.7 dB over the threshold, while the
        // knee begins at -26.2 dB.
        const float swell = 0.05f * std::sin (juce::MathConstants<float>::pi * (float) i / (float) length);
        band.setSample (0, i, swell * std::sin (0.05f * (float) i));
        band.setSample (1, i, swell * std::cos (0.031f * (float) i));
    }
    auto expected = band;

    Smash::BandCompressor compressor { -23.2f, 102.0f, 282.0f };
    // The coefficients must be set before processing, and the loop below reads the same two
    // values.
    compressor.setCoefficients (rate);
    compressor.process (band, 2, length);

    float envelope = 0.0f;
    const float preGain = std::pow (10.0f, 0.3f);
    int compressed = 0;
    for (int i = 0; i < length; ++i)
    {
        const float left = expected.getSample (0, i) * preGain, right = expected.getSample (1, i) * preGain;
        const float m = (left * left + right * right) / 2.0f;
        // These are float operations in a fixed order, since the comparison is exact: regrouping
        // them or moving to double would change the rounding.
        envelope += (m - envelope) * (envelope < m ? compressor.attackCoefficient : compressor.releaseCoefficient);
        const float level = 10.0f * std::log10 (envelope + 1.0e-12f) + 2.5f;
        const float gain = juce::Decibels::decibelsToGain (Smash::BandCompressor::gainChangeDb (level, -23.2f));
        compressed += gain < 1.0f ? 1 : 0;
        ASSERT_EQ (band.getSample (0, i), left * gain) << i;
        ASSERT_EQ (band.getSample (1, i), right * gain) << i;
    }
    // Between a quarter and three quarters of the samples must be reduced, so that both the
    // shortcut and the full computation are really exercised.
    EXPECT_GT (compressed, length / 4);
    EXPECT_LT (compressed, length - length / 4);
}

TEST (SmashTest, QuietSignalComesOutTwiceAsLoudThroughAnAllPass)
{
    auto input = chaintest::noiseBuffer (24000, 0.001f, 17);
    auto processed = input;

    Smash smash;
    smash.prepare (rate, maxBlock);
    runInBlocks (smash, processed, { maxBlock });

    // Low + mid + high = all-pass at 98.3 Hz followed by the all-pass at 1660 Hz, raised by the
    // +6 dB (10^0.3, "twice") that nothing takes back below the knees.
    auto expected = input;
    auto lowAllPass = makeCrossover (CrossoverType::allpass, 98.3f);
    auto highAllPass = makeCrossover (CrossoverType::allpass, 1660.0f);
    filterWhole (lowAllPass, expected);
    filterWhole (highAllPass, expected);
    expected.applyGain (std::pow (10.0f, 0.3f));

    EXPECT_LT (chaintest::maxAbsDifference (expected, processed), 2.0e-7f);
    // An all-pass shifts phase but keeps level, so the RMS ratio stays near 10^0.3, about 1.995.
    // The margin leaves room for the filters' start.
    EXPECT_NEAR (processed.getRMSLevel (0, 0, 24000) / input.getRMSLevel (0, 0, 24000), 2.0f, 0.03f);
}

TEST (SmashTest, SettledMidBandToneNineDecibelsOverIsReducedByThreeSeventhsOfIt)
{
    // 404 Hz sits between the splits. The detector's attack is faster than its release, so on a
    // steady sine it settles above the plain mean square (about 1.2 dB); the level is therefore
    // set from what the detector reads, scaled once (the detector is linear in power).
    const double hz = 404.0;
    const double targetDb = -23.2 + 9.0;
    const int settled = 72000, length = 96000;

    // Reads the mid band's envelope as the last processed sample left it, with the same floor and
    // 2.5 dB offset as the compressor's own level.
    auto detectedDb = [] (const Smash& s)
    { return 10.0 * std::log10 (s.band (Smash::midBand).envelope + 1e-12) + 2.5; };

    double amplitude = 0.1;
    {
        auto probe = sine (settled, (float) amplitude, hz);
        Smash smash;
        smash.prepare (rate, maxBlock);
        runInBlocks (smash, probe, { maxBlock });
        // Envelope power follows the square of the amplitude, hence the division by 20. A reading
        // of -13.2 dB, 1 dB above the -14.2 dB target, would scale the amplitude by 0.891. One
        // correction is enough because the detector works before the gain reduction.
        amplitude *= std::pow (10.0, (targetDb - detectedDb (smash)) / 20.0);
    }

    auto buffer = sine (length, (float) amplitude, hz);
    Smash smash;
    smash.prepare (rate, maxBlock);
    runInBlocks (smash, buffer, { maxBlock });
    EXPECT_NEAR (detectedDb (smash), targetDb, 0.1);

    // The level the tone would have with the 6 dB raise alone, so that the ratio below shows only
    // the compression.
    const double raised = std::pow (10.0, 0.3) * amplitude;
    // The measured stretch is the last 24000 samples, half a second, which holds exactly 202
    // cycles of 404 Hz.
    const double changeDb =
        juce::Decibels::gainToDecibels (chaintest::amplitudeAt (buffer, 0, hz, settled, length) / raised);
    EXPECT_NEAR (changeDb, -27.0 / 7.0, 0.15);
    EXPECT_NEAR (changeDb, -3.9, 0.2);
}

TEST (SmashTest, MatchesSplitBandsCompressedByThePlainFormula)
{
    auto input = chaintest::noiseBuffer (12000, 0.6f, 29);
    auto processed = input;

    Smash smash;
    smash.prepare (rate, maxBlock);
    runInBlocks (smash, processed, { maxBlock });

    auto low = input, mid = input;
    auto lp98 = makeCrossover (CrossoverType::lowpass, 98.3f), hp98 = makeCrossover (CrossoverType::highpass, 98.3f);
    auto lp1660 = makeCrossover (CrossoverType::lowpass, 1660.0f),
         hp1660 = makeCrossover (CrossoverType::highpass, 1660.0f);
    auto ap1660 = makeCrossover (CrossoverType::allpass, 1660.0f);
    filterWhole (lp98, low);
    // The low band skips the 1660 Hz split, so it needs that split's phase shift from an all-pass.
    // Without it the three bands would not add up properly around the crossovers.
    filterWhole (ap1660, low);
    filterWhole (hp98, mid);
    // Copied after the 98.3 Hz high-pass and before the 1660 Hz low-pass. Later, it would already
    // have lost the highs.
    auto high = mid;
    filterWhole (lp1660, mid);
    filterWhole (hp1660, high);

    // Compression comes after all the filtering, as each band's gain depends on that band's own
    // level.
    referenceCompress (low, -21.8, 156.0, 364.0);
    referenceCompress (mid, -23.2, 102.0, 282.0);
    referenceCompress (high, -22.0, 79.5, 219.0);

    auto expected = low;
    for (int c = 0; c < 2; ++c)
    {
        expected.addFrom (c, 0, mid, c, 0, expected.getNumSamples());
        expected.addFrom (c, 0, high, c, 0, expected.getNumSamples());
    }

    EXPECT_LT (chaintest::maxAbsDifference (expected, processed), 2.0e-5f);
}

TEST (SmashTest, BlockSizeDoesNotChangeTheResult)
{
    const auto input = chaintest::noiseBuffer (6000, 0.8f, 41);

    auto whole = input;
    Smash one;
    // Prepared for the full 6000 samples, while the other instance is prepared for 512 and gets at
    // most 333 at a time.
    one.prepare (rate, 6000);
    runInBlocks (one, whole, { 6000 });

    auto pieces = input;
    Smash many;
    many.prepare (rate, maxBlock);
    runInBlocks (many, pieces, { 1, 7, 333 });

    EXPECT_LT (chaintest::maxAbsDifference (whole, pieces), 1.0e-6f);
}

TEST (SmashTest, AllocatesNothingOnceABlockLengthHasBeenSeen)
{
    Smash smash;
    smash.prepare (rate, maxBlock);
    auto buffer = chaintest::noiseBuffer (4 * maxBlock, 0.5f, 3);

    // Built ahead of the counter, because creating the vector allocates memory itself.
    const std::vector<int> fullSizes { maxBlock };

    // Three times the prepared block length, so the first call below may have to enlarge working
    // memory.
    auto longer = chaintest::noiseBuffer (3 * maxBlock, 0.5f, 4);
    smash.process (longer, longer.getNumSamples(), {}); // grows once

    // Counting starts here, after the first long call. The same length again, and then shorter
    // blocks, must fit in what is already held.
    ScopedAllocationCounter counter;
    smash.process (longer, longer.getNumSamples(), {});
    runInBlocks (smash, buffer, fullSizes);
    EXPECT_EQ (counter.count(), 0);
}

TEST (SmashTest, BothInstructionSetsAndEveryBlockingGiveTheSameFloats)
{
    // One whole block on the baseline instructions is the reference; the AVX2 path (where the
    // machine has it) and the baseline in short and odd blocks, which start and end the skewed
    // split at every offset and cross the 64-sample flushes, must give it bit for bit.
    if (! Smash::wideInstructionsAvailable())
        GTEST_SKIP() << "no AVX2 build on this processor or in this build; only the baseline runs";

    const int length = 3000;
    // The two amplitudes take both sides of the knee: a steady 0.01 reads about -31.5 dB after the
    // raise, under the lowest knee's start at -26.2 dB, and a steady 0.7 reads about 5.4 dB.
    for (const float amplitude : { 0.01f, 0.7f })
    {
        auto input = chaintest::noiseBuffer (length, amplitude, 23);
        for (int i = 1000; i < 1400; ++i) // a stretch of near silence for the flushes to clear
            for (int c = 0; c < 2; ++c)
                input.setSample (c, i, input.getSample (c, i) * 1.0e-10f);

        auto expected = input;
        Smash reference;
        // The reference keeps to the baseline instructions and takes all 3000 samples in one
        // block.
        reference.allowWideInstructions (false);
        reference.prepare (rate, length);
        runInBlocks (reference, expected, { length });

        struct Case
        {
            bool wide;
            std::vector<int> sizes;
        };
        for (const auto& [wide, sizes] : { Case { true, { length } },
                                           Case { true, { 1, 2, 3, 4, 5, 61, 333 } },
                                           Case { false, { 3, 1, 4, 2, 130 } } })
        {
            auto actual = input;
            Smash smash;
            smash.allowWideInstructions (wide);
            // Prepared for 512 samples even in the case that passes all 3000 at once, so blocks
            // beyond the prepared length are covered too.
            smash.prepare (rate, maxBlock);
            runInBlocks (smash, actual, sizes);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i))
                        << "wide " << wide << ", amplitude " << amplitude << ", channel " << c << ", sample " << i;

            // The envelopes are compared as well, since a difference below the knee leaves the
            // gain at 1 and would not show in the samples.
            for (int b = 0; b < 3; ++b)
                EXPECT_EQ (smash.band (b).envelope, reference.band (b).envelope);
        }
    }
}
