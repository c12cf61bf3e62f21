/*
 * Holds a low-pass stage to JUCE's ladder filter: a noise buffer is copied, one copy goes through
 * CutoffFilter in runInBlocks and the other through jucesLadder, and the largest sample difference
 * must stay under a tolerance. Both sides ask the same function for the knob position at a block's
 * first sample, so they need equal block sizes for the knob to move at the same sample. Further
 * tests pin the knob mapping, the saturation table, the frequency response, the colouring at full
 * opening and the independence from block size.
 */
#include "dsp/CutoffFilter.h"

#include "dsp/ChainTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// Works in place on the buffer's first two channels, so the caller keeps its own copy of the
// input. The knob is read once per block, at the block's start: with sizes { 1, 7, 333 } that is
// at samples 0, 1, 8, 341 and so on.
void runInBlocks (CutoffFilter& filter,
                  juce::AudioBuffer<float>& buffer,
                  const std::vector<int>& sizes,
                  const std::function<float (int)>& cutoffAt)
{
    int start = 0;
    for (size_t b = 0; start < buffer.getNumSamples(); ++b)
    {
        const int n = juce::jmin (sizes[b % sizes.size()], buffer.getNumSamples() - start);
        // The view borrows the buffer's channel pointers, so what the filter writes lands directly
        // in the caller's buffer.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, n);
        filter.process (view, n, { cutoffAt (start) });
        start += n;
    }
}

// The cutoff rises exponentially from 40 Hz to 20000 Hz, capped at 0.45 of the sample rate, while
// resonance and drive fall linearly as the knob opens.
TEST (CutoffFilterTest, KnobMapsToCutoffResonanceAndDrive)
{
    struct Case
    {
        float percent;
        double sampleRate;
        float hz, resonance, drive;
    };

    // At 50 % the cutoff is 40 x 500^0.5 = 894.43 Hz, the resonance 0.1 + 0.25 x 0.5 = 0.225 and
    // the drive 1 + 0.8 x 0.5 = 1.4. At 32 kHz the cap is 14400 Hz: 95 % would give about 14658 Hz
    // and is held there, 94 % gives about 13775 Hz and is not. The cap leaves resonance and drive
    // alone, so they still differ between 95 % and 100 %.
    const Case cases[] = {
        { 100.0f, 48000.0, 20000.0f, 0.1f, 1.0f },
        { 100.0f, 44100.0, 19845.0f, 0.1f, 1.0f },
        { 50.0f, 48000.0, 894.4272f, 0.225f, 1.4f },
        { 0.0f, 48000.0, 40.0f, 0.35f, 1.8f },
        { 0.0f, 32000.0, 40.0f, 0.35f, 1.8f },
        { 100.0f, 32000.0, 14400.0f, 0.1f, 1.0f },
        { 95.0f, 32000.0, 14400.0f, 0.1125f, 1.04f },
        { 94.0f, 32000.0, 40.0f * std::pow (500.0f, 0.94f), 0.115f, 1.048f },
        { 100.0f, 192000.0, 20000.0f, 0.1f, 1.0f },
    };

    for (const auto& c : cases)
    {
        const auto settings = CutoffFilter::ladderSettingsFor (c.percent, c.sampleRate);
        // The tolerance scales with the frequency, because float rounding does: 0.04 Hz at 20000
        // Hz, but only 0.00008 Hz at 40 Hz.
        EXPECT_NEAR (settings.cutoffHz, c.hz, c.hz * 2.0e-6f) << c.percent << " % at " << c.sampleRate;
        EXPECT_NEAR (settings.resonance, c.resonance, 1.0e-6f) << c.percent;
        EXPECT_NEAR (settings.drive, c.drive, 1.0e-6f) << c.percent;
    }

    // The single-precision ceiling lands exactly on the round figures.
    EXPECT_EQ (CutoffFilter::ladderSettingsFor (100.0f, 44100.0).cutoffHz, 19845.0f);
    EXPECT_EQ (CutoffFilter::ladderSettingsFor (100.0f, 32000.0).cutoffHz, 14400.0f);
    // Just under the point where the cap takes hold, the curve itself must still decide.
    EXPECT_LT (CutoffFilter::ladderSettingsFor (94.0f, 32000.0).cutoffHz, 14400.0f);
}

/** JUCE's ladder in 24 dB low-pass mode, handed the mapped settings every block, as a plain
    reading of the stage would. */
juce::AudioBuffer<float> jucesLadder (const juce::AudioBuffer<float>& input,
                                      double rate,
                                      int blockSize,
                                      const std::function<float (int)>& cutoffAt)
{
    juce::dsp::LadderFilter<float> ladder;
    ladder.prepare ({ rate, (juce::uint32) blockSize, 2 });
    ladder.setMode (juce::dsp::LadderFilterMode::LPF24);
    ladder.reset();
    auto expected = input;
    for (int start = 0; start < expected.getNumSamples(); start += blockSize)
    {
        // At a knob position of 12.5 %, c is 0.125, which gives a cutoff of about 87 Hz, a
        // resonance of 0.31875 and a drive of 1.7.
        const float c = cutoffAt (start) * 0.01f;
        ladder.setCutoffFrequencyHz (juce::jmin (0.45f * (float) rate, 40.0f * std::pow (500.0f, c)));
        ladder.setResonance (0.1f + 0.25f * (1.0f - c));
        ladder.setDrive (1.0f + 0.8f * (1.0f - c));
        juce::dsp::AudioBlock<float> block (expected);
        // The last block may be shorter: 24000 samples in blocks of 512 leave 448 at the end.
        auto sub =
            block.getSubBlock ((size_t) start, (size_t) juce::jmin (blockSize, expected.getNumSamples() - start));
        ladder.process (juce::dsp::ProcessContextReplacing<float> (sub));
    }
    return expected;
}

// The stage reaches JUCE's results by a shorter road (the four stages folded into one step
// from the new feedback, the drive folded into the table index), which rounds differently:
// it must stay within -100 dBFS of them.
constexpr float ladderTolerance = 1.0e-5f;
} // namespace

// The knob jumps at samples 4000, 8000 and 12000, all multiples of the 500-sample block, so each
// jump falls on a block boundary. The filter keeps its state across the jumps, which puts the
// transitions under the same tolerance as the steady stretches.
TEST (CutoffFilterTest, IsJucesLadderDrivenWithTheMappedSettings)
{
    const double rate = 44100.0;
    auto cutoffAt = [] (int start) {
        return start < 4000 ? 100.0f : start < 8000 ? 50.0f : start < 12000 ? 12.5f : 77.0f;
    };

    auto input = chaintest::noiseBuffer (16000, 0.9f, 9);
    auto actual = input;
    CutoffFilter filter;
    filter.prepare (rate, 500);
    runInBlocks (filter, actual, { 500 }, cutoffAt);

    EXPECT_LT (chaintest::maxAbsDifference (jucesLadder (input, rate, 500, cutoffAt), actual), ladderTolerance);
}

TEST (CutoffFilterTest, StaysWithJucesLadderAtTheResonanceAndDriveExtremesAndEveryRate)
{
    // Closed (the most resonance and drive the knob gives), open, swept from end to end, with
    // inputs from quiet to far past the table's range, at the lowest and highest rates.
    struct Case
    {
        const char* name;
        double rate;
        float amplitude;
        std::function<float (int)> cutoffAt;
    };

    // The swept case flips between 0 and 100 at each 512-sample block, the largest jump the knob
    // can make. At 8 kHz the open knob is held by the cap at 3600 Hz.
    const Case cases[] = {
        { "closed, loud", 48000.0, 4.0f, [] (int) { return 0.0f; } },
        { "closed, quiet", 48000.0, 0.01f, [] (int) { return 0.0f; } },
        { "open, loud", 48000.0, 4.0f, [] (int) { return 100.0f; } },
        { "swept, loud", 48000.0, 2.0f, [] (int start) { return (float) ((start / 512) % 2 == 0 ? 0 : 100); } },
        { "closed at 8 kHz", 8000.0, 1.5f, [] (int) { return 0.0f; } },
        { "open at 8 kHz", 8000.0, 1.5f, [] (int) { return 100.0f; } },
        { "closed at 192 kHz", 192000.0, 1.5f, [] (int) { return 0.0f; } },
        { "a tenth at 192 kHz", 192000.0, 1.5f, [] (int) { return 10.0f; } },
    };

    for (const auto& c : cases)
    {
        const auto input = chaintest::noiseBuffer (24000, c.amplitude, 17);
        auto actual = input;
        // A new filter for each case keeps one case's state from leaking into the next.
        CutoffFilter filter;
        filter.prepare (c.rate, 512);
        runInBlocks (filter, actual, { 512 }, c.cutoffAt);

        EXPECT_LT (chaintest::maxAbsDifference (jucesLadder (input, c.rate, 512, c.cutoffAt), actual), ladderTolerance)
            << c.name;
    }
}

TEST (CutoffFilterTest, SaturationTableReadsAsJucesLookupTable)
{
    // The table has 128 points from -5 to 5, and processSample clamps its input to that range, so
    // anything beyond reads an end point.
    const juce::dsp::LookupTableTransform<float> juces ([] (float x) { return std::tanh (x); }, -5.0f, 5.0f, 128);
    const StereoLadder ladder;

    // Points lie 10 / 127, about 0.079, apart, so this step reads each interval roughly a hundred
    // times. Starting at -7 and ending near 7 covers the clamped regions on both sides too.
    for (float x = -7.0f; x <= 7.0f; x += 0.000731f)
    {
        ASSERT_EQ (ladder.saturation (x), juces.processSample (x)) << x;
        // Four different arguments make a mix-up between lanes visible. They also put both signs,
        // a value within the table's range and one close to zero into the same call.
        const auto four = ladder.saturation (dsp::Float4 { x, -x, 0.5f * x, 1.0e-3f * x });
        ASSERT_EQ (four[0], juces.processSample (x)) << x;
        ASSERT_EQ (four[1], juces.processSample (-x)) << x;
        ASSERT_EQ (four[2], juces.processSample (0.5f * x)) << x;
        ASSERT_EQ (four[3], juces.processSample (1.0e-3f * x)) << x;
    }

    // NaN has to come out as NaN rather than be clamped to an end of the table.
    EXPECT_TRUE (std::isnan (ladder.saturation (std::numeric_limits<float>::quiet_NaN())));
    // A NaN in one lane must leave its neighbours untouched, including the two that are being
    // clamped.
    const auto nanInFour =
        ladder.saturation (dsp::Float4 { 0.25f, std::numeric_limits<float>::quiet_NaN(), -7.0f, 7.0f });
    EXPECT_EQ (nanInFour[0], juces.processSample (0.25f));
    EXPECT_TRUE (std::isnan (nanInFour[1]));
    EXPECT_EQ (nanInFour[2], juces.processSample (-5.0f));
    EXPECT_EQ (nanInFour[3], juces.processSample (5.0f));
    EXPECT_EQ (ladder.saturation (std::numeric_limits<float>::infinity()), juces.processSample (5.0f));
}

TEST (CutoffFilterTest, HalfwayPassesLowsAndCutsHighs)
{
    const double rate = 48000.0;
    // Returns the gain at one frequency as output peak over input peak. The 0.01 amplitude keeps
    // tanh close to a straight line, so the figure describes the filter more than the saturation.
    auto measure = [rate] (double hz)
    {
        juce::AudioBuffer<float> buffer (2, 24000);
        for (int i = 0; i < 24000; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.01f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
        CutoffFilter filter;
        filter.prepare (rate, 512);
        runInBlocks (filter, buffer, { 512 }, [] (int) { return 50.0f; });
        // Only the second half is measured, after a quarter of a second, so that the starting
        // transient does not count.
        return buffer.getMagnitude (0, 12000, 12000) / 0.01f;
    };

    // A gain of 0.7 is about -3 dB, and the 0.01 allowed at 8000 Hz is -40 dB.
    EXPECT_GT (measure (100.0), 0.7f);
    EXPECT_LT (measure (8000.0), 0.01f); // three octaves above 894 Hz at 24 dB per octave
}

// Full opening is not a bypass: even with a drive of 1 and a tone far below the 20000 Hz cutoff,
// some sample must move by more than 0.01. The comparison is sample by sample, so a delay through
// the filter counts as well as a change of shape.
TEST (CutoffFilterTest, FullyOpenStillColoursLoudSignals)
{
    const double rate = 48000.0;
    juce::AudioBuffer<float> buffer (2, 4800);
    for (int i = 0; i < 4800; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.95f * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * i / rate));
    const auto input = buffer;

    CutoffFilter filter;
    filter.prepare (rate, 512);
    runInBlocks (filter, buffer, { 512 }, [] (int) { return 100.0f; });

    EXPECT_GT (chaintest::maxAbsDifference (input, buffer), 0.01f);
    for (int i = 0; i < 4800; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
}

// The knob has to stay constant here, since runInBlocks reads it once per block and a moving one
// would change at different samples in the two runs.
TEST (CutoffFilterTest, BlockSizeDoesNotChangeTheResult)
{
    const double rate = 48000.0;
    const auto input = chaintest::noiseBuffer (9000, 0.7f, 13);

    auto whole = input;
    CutoffFilter one;
    one.prepare (rate, 9000);
    runInBlocks (one, whole, { 9000 }, [] (int) { return 30.0f; });

    auto pieces = input;
    CutoffFilter many;
    many.prepare (rate, 512);
    // One round of these sizes is 341 samples, so 9000 samples take 26 rounds and a remainder of
    // 134, whose last block is cut to 126.
    const std::vector<int> oddSizes { 1, 7, 333 };
    const std::function<float (int)> constant = [] (int) { return 30.0f; };
    runInBlocks (many, pieces, oddSizes, constant);

    EXPECT_LT (chaintest::maxAbsDifference (whole, pieces), 1.0e-6f);
}
