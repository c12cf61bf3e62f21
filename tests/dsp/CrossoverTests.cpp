#include "dsp/Crossover.h"
#include "dsp/Smash.h"

#include "dsp/ChainTestSignals.h"

#include <gtest/gtest.h>

#include <vector>

// The crossover arithmetic and the fused smash split must give juce::dsp::LinkwitzRileyFilter's
// results exactly, not just closely: compared with ==, sample by sample (Smash flushing its tiny
// states every 64 samples where JUCE's filters do it at the end of each block).
namespace
{
using JuceCrossover = juce::dsp::LinkwitzRileyFilter<float>;
using CrossoverType = juce::dsp::LinkwitzRileyFilterType;

JuceCrossover makeJuceCrossover (CrossoverType type, double rate, float hz)
{
    JuceCrossover filter;
    filter.prepare ({ rate, (juce::uint32) 1 << 16, 2 });
    filter.setType (type);
    filter.setCutoffFrequency (hz);
    return filter;
}

void juceFilter (JuceCrossover& filter, juce::AudioBuffer<float>& buffer, int start, int n)
{
    auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) n);
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
}

/** Calls perBlock (start, length) over numSamples in blocks cycling through sizes. */
template <typename PerBlock>
void inBlocks (int numSamples, const std::vector<int>& sizes, PerBlock&& perBlock)
{
    int start = 0;
    for (size_t b = 0; start < numSamples; ++b)
    {
        const int n = juce::jmin (sizes[b % sizes.size()], numSamples - start);
        perBlock (start, n);
        start += n;
    }
}

/** Smash as five JUCE crossovers and three band compressors, one pass after the other. */
struct ReferenceSmash
{
    ReferenceSmash (const Smash& prepared, double rate)
        : filters { makeJuceCrossover (CrossoverType::lowpass, rate, Smash::lowSplitHz),
                    makeJuceCrossover (CrossoverType::highpass, rate, Smash::lowSplitHz),
                    makeJuceCrossover (CrossoverType::lowpass, rate, Smash::highSplitHz),
                    makeJuceCrossover (CrossoverType::highpass, rate, Smash::highSplitHz),
                    makeJuceCrossover (CrossoverType::allpass, rate, Smash::highSplitHz) }
        , bands { prepared.band (0), prepared.band (1), prepared.band (2) }
    {
    }

    /** Processes the first numChannels channels of work over [start, start + n). */
    void process (juce::AudioBuffer<float>& work, int numChannels, int start, int n)
    {
        juce::AudioBuffer<float> low (numChannels, n), mid (numChannels, n), high (numChannels, n);
        for (int c = 0; c < numChannels; ++c)
        {
            low.copyFrom (c, 0, work, c, start, n);
            mid.copyFrom (c, 0, work, c, start, n);
        }

        juceFilter (filters[0], low, 0, n);
        juceFilter (filters[4], low, 0, n);
        juceFilter (filters[1], mid, 0, n);
        high.makeCopyOf (mid);
        juceFilter (filters[2], mid, 0, n);
        juceFilter (filters[3], high, 0, n);

        bands[0].process (low, numChannels, n);
        bands[1].process (mid, numChannels, n);
        bands[2].process (high, numChannels, n);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                work.setSample (c, start + i, low.getSample (c, i) + mid.getSample (c, i) + high.getSample (c, i));
    }

    JuceCrossover filters[5];
    Smash::BandCompressor bands[3];
};

struct CrossoverCase
{
    CrossoverType type;
    double rate;
    float hz;
};
} // namespace

TEST (CrossoverTest, EveryTypeMatchesJuceLinkwitzRileyFilterBitForBit)
{
    const CrossoverCase cases[] = {
        { CrossoverType::lowpass, 48000.0, 98.3f },    { CrossoverType::highpass, 48000.0, 98.3f },
        { CrossoverType::lowpass, 48000.0, 1660.0f },  { CrossoverType::highpass, 48000.0, 1660.0f },
        { CrossoverType::allpass, 48000.0, 1660.0f },  { CrossoverType::allpass, 44100.0, 98.3f },
        { CrossoverType::lowpass, 192000.0, 9000.0f }, { CrossoverType::highpass, 22050.0, 20.0f },
    };

    for (const auto& testCase : cases)
    {
        const auto input = chaintest::noiseBuffer (5000, 0.9f, 17);
        auto expected = input;
        auto actual = input;

        auto reference = makeJuceCrossover (testCase.type, testCase.rate, testCase.hz);
        dsp::Crossover ours[2];
        for (auto& filter : ours)
            filter.setup (testCase.type, testCase.rate, testCase.hz);

        inBlocks (input.getNumSamples(),
                  { 1, 7, 333, 512 },
                  [&] (int start, int n)
                  {
                      juceFilter (reference, expected, start, n);
                      for (int c = 0; c < 2; ++c)
                          ours[c].process (input.getReadPointer (c, start), actual.getWritePointer (c, start), n);
                  });

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i))
                    << "type " << (int) testCase.type << ", " << testCase.hz << " Hz, channel " << c << ", sample "
                    << i;
    }
}

TEST (CrossoverTest, SmashGivesTheResultsOfFiveJuceCrossoversAndItsCompressors)
{
    struct Case
    {
        double rate;
        float amplitude; // quiet: below every knee; loud: compressed most of the time
        std::vector<int> blockSizes;
        bool monoBlocks;
    };

    const Case cases[] = {
        { 48000.0, 0.01f, { 512 }, false }, { 48000.0, 0.8f, { 512 }, false },  { 48000.0, 0.5f, { 1, 7, 333 }, false },
        { 44100.0, 1.0f, { 64 }, false },   { 96000.0, 0.3f, { 4096 }, false }, { 48000.0, 0.7f, { 500 }, true },
    };

    for (const auto& testCase : cases)
    {
        const auto input = chaintest::noiseBuffer (12000, testCase.amplitude, 5);
        auto expected = input;
        auto actual = input;

        Smash smash;
        smash.prepare (testCase.rate, 512);
        ReferenceSmash reference (smash, testCase.rate);

        // Now and then a block of the left channel alone: the right channel's filters must
        // keep their state through it, as JUCE's do when not asked to process that channel.
        auto channelsAt = [&] (int start) { return testCase.monoBlocks && (start / 1000) % 3 == 1 ? 1 : 2; };

        inBlocks (input.getNumSamples(),
                  testCase.blockSizes,
                  [&] (int start, int n)
                  {
                      juce::AudioBuffer<float> view (actual.getArrayOfWritePointers(), channelsAt (start), start, n);
                      smash.process (view, n, {});
                  });

        // JUCE's filters flush tiny states at the end of each block, Smash every 64 samples of
        // the stream whatever the blocks: so the reference runs in 64-sample blocks (cut where
        // the channel count changes), and Smash's own blocks must not matter.
        for (int start = 0; start < input.getNumSamples();)
        {
            const int nextCut = juce::jmin ((start / 64 + 1) * 64,
                                            testCase.monoBlocks ? (start / 1000 + 1) * 1000 : input.getNumSamples());
            const int n = juce::jmin (nextCut, input.getNumSamples()) - start;
            reference.process (expected, channelsAt (start), start, n);
            start += n;
        }

        // Below every knee the gain is exactly 1 and the result the crossovers' bit for bit;
        // above, the stereo path's logarithm and power keep it within -100 dBFS.
        const bool belowEveryKnee = testCase.amplitude <= 0.01f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                if (belowEveryKnee)
                    ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i))
                        << testCase.rate << " Hz rate, amplitude " << testCase.amplitude << ", channel " << c
                        << ", sample " << i;
                else
                    ASSERT_NEAR (actual.getSample (c, i), expected.getSample (c, i), 1.0e-5f)
                        << testCase.rate << " Hz rate, amplitude " << testCase.amplitude << ", channel " << c
                        << ", sample " << i;
            }

        for (int b = 0; b < 3; ++b)
            EXPECT_EQ (smash.band (b).envelope, reference.bands[b].envelope);
    }
}
