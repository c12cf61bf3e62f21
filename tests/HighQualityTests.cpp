#include "support/AllocationCounter.h"
#include "support/StaggeredNotes.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

// The band-limited read as the whole instrument plays it: the same sound at every block size,
// nothing allocated on the audio thread, and a sound of its own beside the linear read.
namespace
{
void setQuality (KettlewaxAudioProcessor& processor, dsp::ReadQuality quality)
{
    processor.sampleStore.readQuality.store ((int) quality);
}

juce::AudioBuffer<float> renderHigh (double rate, int blockSize, bool effectsOn, dsp::ReadQuality quality = dsp::ReadQuality::high)
{
    KettlewaxAudioProcessor processor;
    staggered::configure (processor, effectsOn);
    setQuality (processor, quality);
    return staggered::render (processor, rate, blockSize, 1.2);
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

TEST (HighQuality, StaggeredNotesAreTheSameAtEveryBlockSize)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        for (const bool effectsOn : { false, true })
        {
            const auto reference = renderHigh (rate, 64, effectsOn);
            const auto screen = staggered::screen (reference);
            ASSERT_EQ (screen.nonFinite, 0);
            EXPECT_GT (screen.peak, 0.1f) << rate << ": the notes must sound";
            EXPECT_LE (screen.peak, 0.98f) << rate;

            for (const int blockSize : { 1, 7, 333, 4096 })
            {
                const auto out = renderHigh (rate, blockSize, effectsOn);
                if (effectsOn)
                    EXPECT_LE (staggered::worstDifferenceDb (out, reference), -80.0) << rate << " Hz, blocks of " << blockSize;
                else
                    EXPECT_TRUE (sameSamples (out, reference)) << rate << " Hz, blocks of " << blockSize;
            }

            EXPECT_TRUE (sameSamples (renderHigh (rate, 512, effectsOn), renderHigh (rate, 512, effectsOn))) << "identical renders, identical samples";
        }
    }
}

TEST (HighQuality, SoundsLikeTheLinearReadButIsItsOwn)
{
    const auto high = renderHigh (48000.0, 512, false);
    const auto linear = renderHigh (48000.0, 512, false, dsp::ReadQuality::linear);
    EXPECT_FALSE (sameSamples (high, linear));
    // The built-in tone is dull: the two reads differ only in the faint top.
    EXPECT_LE (staggered::worstDifferenceDb (high, linear), -30.0);
}

TEST (HighQuality, TheAudioThreadAllocatesNothing)
{
    auto processor = testhelpers::makePreparedProcessor();
    staggered::configure (*processor, true);
    setQuality (*processor, dsp::ReadQuality::high);
    processor->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int k = 0; k < 16; ++k)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * k, (juce::uint8) 100), k * 7);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 200);

    const ScopedAllocationCounter counter;
    for (int block = 0; block < 50; ++block)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        midi.clear();
        if (block == 20)
            processor->sampleStore.readQuality.store ((int) dsp::ReadQuality::linear);
        if (block == 30)
            processor->sampleStore.readQuality.store ((int) dsp::ReadQuality::high);
    }
    EXPECT_EQ (counter.count(), 0);
}
