/*
 * Checks the reverb stage from three sides: how knob values map to the reverb record, the dry path
 * at mix zero, and the decay of the tail at full size. The two audio tests prepare a fresh stage,
 * run one buffer through it in place to bring it to the wanted state, then judge the buffer that
 * follows, so the order of the process calls matters.
 */
#include "ChainTestSignals.h"
#include "dsp/ReverbStage.h"

#include <gtest/gtest.h>

using namespace chaintest;

namespace
{
constexpr double rate = 48000.0;
constexpr int maximumBlock = 1 << 19; // above the longest block these tests hand over

double rms (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    return std::sqrt (energy (buffer, start, length) / (2.0 * length));
}
} // namespace

TEST (ReverbStage, KnobsMapToTheReverbRecord)
{
    struct Case
    {
        float size, damp, mix;
        float roomSize, damping, wetLevel, dryLevel;
    };

    // Wet is 0.35 x mix and dry is 1 - 0.25 x mix, with mix as a fraction: mix 20 gives 0.07 and
    // 0.95.
    const Case cases[] {
        { 60.0f, 50.0f, 20.0f, 0.6f, 0.5f, 0.07f, 0.95f },
        { 100.0f, 0.0f, 100.0f, 1.0f, 0.0f, 0.35f, 0.75f },
        { 0.0f, 100.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f },
    };

    for (auto& c : cases)
    {
        const auto p = ReverbStage::mapParameters (c.size, c.damp, c.mix);
        EXPECT_FLOAT_EQ (p.roomSize, c.roomSize);
        EXPECT_FLOAT_EQ (p.damping, c.damping);
        EXPECT_FLOAT_EQ (p.wetLevel, c.wetLevel);
        EXPECT_FLOAT_EQ (p.dryLevel, c.dryLevel);
        EXPECT_EQ (p.width, 1.0f);
        EXPECT_EQ (p.freezeMode, 0.0f);
    }
}

TEST (ReverbStage, MixZeroIsExactlyTwiceTheInput)
{
    ReverbStage reverb;
    reverb.prepare (rate, maximumBlock);
    const ReverbStage::Settings settings { 100.0f, 30.0f, 0.0f };

    // JUCE glides its gains over 10 ms from its own defaults.
    auto settling = stereo (noise (960, 0.5f, 3));
    // 960 samples last 20 ms, twice the glide, so the gains stand still before the measured
    // buffer.
    reverb.process (settling, settling.getNumSamples(), settings);

    const auto input = stereo (noise (9600, 0.5f), noise (9600, 0.5f, 77));
    auto work = input;
    reverb.process (work, work.getNumSamples(), settings);

    // Exact equality needs settled gains and no wet signal; JUCE's reverb scales a dry level of 1
    // by 2.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < work.getNumSamples(); ++i)
            ASSERT_EQ (work.getSample (c, i), 2.0f * input.getSample (c, i)) << "sample " << i;
}

TEST (ReverbStage, FullSizeIsNoFreezeTheTailDecays)
{
    ReverbStage reverb;
    reverb.prepare (rate, maximumBlock);
    const ReverbStage::Settings settings { 100.0f, 0.0f, 100.0f };

    auto burst = stereo (noise (24000, 0.5f));
    reverb.process (burst, burst.getNumSamples(), settings);

    auto tail = silence (48000 * 6);
    reverb.process (tail, tail.getNumSamples(), settings);

    const double early = rms (tail, 0, 48000);
    const double late = rms (tail, 48000 * 5, 48000);
    EXPECT_GT (early, 1.0e-3);
    EXPECT_LT (late, early * 0.05); // more than 26 dB down after five seconds
}
