#include "dsp/ReverbStage.h"
#include "dsp/StereoReverb.h"

#include "dsp/ChainTestSignals.h"

#include <gtest/gtest.h>

#include <vector>

// StereoReverb must be juce::Reverb exactly: compared with ==, sample by sample, through
// parameter changes (glides), resets and block sizes.
namespace
{
struct Step
{
    int numSamples;
    float size, damp, mix; // the stage's knobs, percent
    bool resetFirst;
};

void expectIdentical (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, const char* what)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i)) << what << ", channel " << c << ", sample " << i;
}
} // namespace

TEST (StereoReverbTest, MatchesJuceReverbBitForBit)
{
    const std::vector<Step> steps {
        { 4000, 50.0f, 50.0f, 20.0f, false }, // the glides from the defaults
        { 1, 50.0f, 50.0f, 20.0f, false },
        { 7, 100.0f, 0.0f, 100.0f, false }, // glides that start mid-block sizes
        { 333, 100.0f, 0.0f, 100.0f, false },
        { 5000, 0.0f, 100.0f, 60.0f, false },
        { 2000, 70.0f, 30.0f, 40.0f, true }, // a reset keeps positions and glides
        { 512, 70.0f, 30.0f, 40.0f, false },
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        juce::Reverb reference;
        StereoReverb ours;
        reference.setSampleRate (rate);
        ours.setSampleRate (rate);

        juce::int64 seed = 1;
        for (const auto& step : steps)
        {
            const auto p = ReverbStage::mapParameters (step.size, step.damp, step.mix);
            if (step.resetFirst)
            {
                reference.reset();
                ours.reset();
            }
            reference.setParameters (p);
            ours.setParameters (p);

            auto expected = chaintest::noiseBuffer (step.numSamples, 0.8f, seed++);
            auto actual = expected;
            reference.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), step.numSamples);
            ours.processStereo (actual.getWritePointer (0), actual.getWritePointer (1), step.numSamples);
            expectIdentical (actual, expected, "block");
            if (HasFatalFailure())
                return;
        }

        // The tail on its own, long enough to pass through every buffer many times.
        juce::AudioBuffer<float> expected (2, 20000), actual (2, 20000);
        expected.clear();
        actual.clear();
        reference.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), 20000);
        ours.processStereo (actual.getWritePointer (0), actual.getWritePointer (1), 20000);
        expectIdentical (actual, expected, "tail");
        EXPECT_GT (expected.getMagnitude (0, 0, 2000), 0.0f);
    }
}

TEST (StereoReverbTest, FreezeAndDefaultsMatchJuceReverb)
{
    juce::Reverb reference;
    StereoReverb ours; // neither prepared: both start at 44.1 kHz with the default parameters

    auto expected = chaintest::noiseBuffer (3000, 0.5f, 99);
    auto actual = expected;
    reference.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), 3000);
    ours.processStereo (actual.getWritePointer (0), actual.getWritePointer (1), 3000);
    expectIdentical (actual, expected, "defaults");

    juce::Reverb::Parameters frozen;
    frozen.freezeMode = 1.0f;
    frozen.width = 0.3f;
    reference.setParameters (frozen);
    ours.setParameters (frozen);
    EXPECT_EQ (ours.getParameters().freezeMode, 1.0f);

    expected = chaintest::noiseBuffer (3000, 0.5f, 100);
    actual = expected;
    reference.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), 3000);
    ours.processStereo (actual.getWritePointer (0), actual.getWritePointer (1), 3000);
    expectIdentical (actual, expected, "frozen");
}
