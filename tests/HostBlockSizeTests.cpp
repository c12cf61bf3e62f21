#include "support/StaggeredNotes.h"

#include <gtest/gtest.h>

// Sixteen staggered notes, note-ons and note-offs inside blocks, rendered as a host would at
// its rates and block sizes: every sample finite and within the limiter's ceiling, and the
// same sound whatever the block size. The full sweep (every rate 8..192 kHz, more block sizes,
// longer) is tools/hostsweep.
namespace
{
struct Case
{
    double rate;
    bool effectsOn;
    double toleranceDb; // largest difference allowed against the 64-frame render
};

juce::AudioBuffer<float> renderAt (double rate, int blockSize, bool effectsOn)
{
    KettlewaxAudioProcessor processor;
    staggered::configure (processor, effectsOn);
    return staggered::render (processor, rate, blockSize, 1.2);
}
} // namespace

TEST (HostBlockSizes, StaggeredNotesAreFiniteBoundedAndTheSameAtEveryBlockSize)
{
    const Case cases[] = {
        { 8000.0, false, -100.0 }, { 22050.0, false, -100.0 }, { 44100.0, false, -100.0 }, { 96000.0, false, -100.0 },
        { 16000.0, true, -80.0 },  { 44100.0, true, -80.0 },   { 48000.0, true, -80.0 },   { 192000.0, true, -80.0 },
    };

    for (const auto& [rate, effectsOn, toleranceDb] : cases)
    {
        const auto reference = renderAt (rate, 64, effectsOn);
        const auto referenceScreen = staggered::screen (reference);
        ASSERT_EQ (referenceScreen.nonFinite, 0) << rate;
        EXPECT_LE (referenceScreen.peak, 0.98f) << rate;
        EXPECT_GT (referenceScreen.peak, 0.1f) << rate << ": the notes must sound";

        for (int blockSize : { 1, 7, 333, 4096 })
        {
            const auto out = renderAt (rate, blockSize, effectsOn);
            const auto screen = staggered::screen (out);
            EXPECT_EQ (screen.nonFinite, 0) << rate << " Hz, blocks of " << blockSize;
            EXPECT_LE (screen.peak, 0.98f) << rate << " Hz, blocks of " << blockSize;
            EXPECT_LE (staggered::worstDifferenceDb (out, reference), toleranceDb)
                << rate << " Hz, blocks of " << blockSize << (effectsOn ? ", effects on" : ", effects off");
        }
    }
}

TEST (HostBlockSizes, PolyphonyGainFollowsEachEventOnItsOwnSample)
{
    // A chord whose notes start one after the other inside one long block: the notes before
    // the last must not be turned down before the later ones start.
    auto render = [] (int blockSize)
    {
        KettlewaxAudioProcessor processor;
        staggered::configure (processor, false);
        processor.setPlayConfigDetails (0, 2, 48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);

        juce::AudioBuffer<float> out (2, 4096);
        for (int start = 0; start < 4096; start += blockSize)
        {
            const int n = juce::jmin (blockSize, 4096 - start);
            juce::MidiBuffer midi;
            for (int k = 0; k < 4; ++k)
            {
                const int at = 1000 * k - start;
                if (at >= 0 && at < n)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60 + 4 * k, (juce::uint8) 100), at);
            }
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, n);
            processor.processBlock (view, midi);
        }
        return out;
    };

    const auto whole = render (4096);
    const auto small = render (16);
    EXPECT_LE (staggered::worstDifferenceDb (whole, small), -100.0);

    // Up to the second note the first plays alone, at full gain, in both.
    const auto alone = render (1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (whole.getSample (0, i), alone.getSample (0, i)) << i;
}
