#include "dsp/CutoffPreampPass.h"

#include "dsp/ChainTestSignals.h"
#include "dsp/WideLanes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
/** The two stages as the chain ran them before they shared a pass: the cutoff, its output
    screened (not all finite: silence, the cutoff cleared), then the preamp. */
bool oneAfterTheOther (CutoffFilter& cutoff,
                       float cutoffPercent,
                       Preamp& preamp,
                       float masterPercent,
                       juce::AudioBuffer<float>& work,
                       int n)
{
    cutoff.process (work, n, { cutoffPercent });

    bool finite = true;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            finite = finite && std::isfinite (work.getSample (c, i));

    if (! finite)
    {
        work.clear (0, n);
        cutoff.reset();
    }

    preamp.process (work, n, { masterPercent });
    return ! finite;
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

struct Pair
{
    CutoffFilter cutoff;
    Preamp preamp;

    Pair (double rate, int blockSize)
    {
        cutoff.prepare (rate, blockSize);
        preamp.prepare (rate, blockSize);
    }
};

/** Runs input through both ways in blocks of the given sizes (cycled), the knobs read per block. */
void compareInBlocks (const juce::AudioBuffer<float>& input,
                      double rate,
                      const std::vector<int>& sizes,
                      const std::function<std::pair<float, float> (int)>& knobsAt,
                      const char* name)
{
    Pair fused (rate, 4096), separate (rate, 4096);
    int start = 0;
    for (size_t b = 0; start < input.getNumSamples(); ++b)
    {
        const int n = juce::jmin (sizes[b % sizes.size()], input.getNumSamples() - start);
        const auto [cutoffPercent, masterPercent] = knobsAt (start);

        juce::AudioBuffer<float> one (2, n), other (2, n);
        for (int c = 0; c < 2; ++c)
        {
            one.copyFrom (c, 0, input, c, start, n);
            other.copyFrom (c, 0, input, c, start, n);
        }

        const bool spoilt =
            dsp::cutoffThenPreamp (fused.cutoff, { cutoffPercent }, fused.preamp, { masterPercent }, one, n);
        const bool spoiltToo =
            oneAfterTheOther (separate.cutoff, cutoffPercent, separate.preamp, masterPercent, other, n);

        ASSERT_EQ (spoilt, spoiltToo) << name << ", block at " << start;
        ASSERT_TRUE (sameBits (one, other)) << name << ", block at " << start << " of " << n;
        start += n;
    }

    EXPECT_EQ (fused.preamp.filterUpdateCount(), separate.preamp.filterUpdateCount()) << name;
}
} // namespace

TEST (CutoffPreampPass, GivesTheFloatsOfTheTwoStagesOneAfterTheOther)
{
    struct Case
    {
        const char* name;
        double rate;
        std::vector<int> sizes;
        std::function<std::pair<float, float> (int)> knobsAt;
    };

    auto constant = [] (float cutoff, float master) {
        return [cutoff, master] (int) { return std::pair { cutoff, master }; };
    };

    const Case cases[] = {
        { "defaults, 512", 48000.0, { 512 }, constant (100.0f, 35.0f) },
        { "closed and hot, odd blocks", 48000.0, { 1, 7, 64, 65, 333 }, constant (0.0f, 100.0f) },
        { "knobs moving every block",
          44100.0,
          { 256 },
          [] (int start) {
              return std::pair { (float) ((start / 256 * 37) % 101), (float) ((start / 256 * 13) % 101) };
          } },
        { "long blocks at 192 kHz", 192000.0, { 4096, 100 }, constant (20.0f, 60.0f) },
        { "8 kHz", 8000.0, { 128, 3 }, constant (70.0f, 10.0f) },
        { "muted", 48000.0, { 512 }, constant (50.0f, 0.0f) },
    };

    // Noise, then silence long enough for every filter's tail to flush to exact zeros.
    auto input = chaintest::noiseBuffer (48000, 1.5f, 3);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::clear (input.getWritePointer (c, 12000), 36000);

    // On the baseline build and, where the processor has it, on AVX2.
    const bool wideAvailable = dsp::wideLanes();
    for (const bool wide : { false, true })
    {
        if (wide && ! wideAvailable)
            continue;

        const bool before = dsp::wideLanesSwitch().exchange (wide);
        for (const auto& c : cases)
            compareInBlocks (input,
                             c.rate,
                             c.sizes,
                             c.knobsAt,
                             (std::string (c.name) + (wide ? ", AVX2" : ", baseline")).c_str());
        dsp::wideLanesSwitch() = before;
    }
}

TEST (CutoffPreampPass, ACutoffOutputThatIsNotANumberSilencesTheBlockAsTheChainAlwaysDid)
{
    // No finite input makes the ladder put out something that is not a number; a NaN or an
    // infinity handed straight to the pair stands in for a state gone bad.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto input = chaintest::noiseBuffer (512 * 6, 0.5f, 8);
        input.setSample (1, 512 * 2 + 100, bad);
        input.setSample (0, 512 * 4 + 511, bad);

        compareInBlocks (
            input,
            48000.0,
            { 512 },
            [] (int start) {
                return std::pair { start < 1024 ? 60.0f : 30.0f, start < 1536 ? 50.0f : 80.0f };
            },
            "bad input");

        // The ladder's table clamps an infinity like any loud sample; NaN goes through.
        if (! std::isnan (bad))
            continue;

        // The spoilt blocks are silence from the preamp's point of view, and the next is sound.
        Pair pair (48000.0, 512);
        juce::AudioBuffer<float> block (2, 512);
        bool spoilt[6] {};
        float loudest[6] {};
        for (int b = 0; b < 6; ++b)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, input, c, b * 512, 512);
            spoilt[b] = dsp::cutoffThenPreamp (pair.cutoff, { 60.0f }, pair.preamp, { 50.0f }, block, 512);
            loudest[b] = block.getMagnitude (0, 512);
        }

        EXPECT_TRUE (spoilt[2] && spoilt[4]);
        EXPECT_FALSE (spoilt[0] || spoilt[1] || spoilt[3] || spoilt[5]);
        EXPECT_LT (loudest[2], 0.05f); // only the preamp's tail
        EXPECT_GT (loudest[3], 0.01f);
    }
}
