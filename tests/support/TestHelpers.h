#pragma once

#include "PluginProcessor.h"

#include <functional>
#include <memory>

namespace testhelpers
{
/** A processor prepared for stereo at the given rate and block size. */
std::unique_ptr<KettlewaxAudioProcessor> makePreparedProcessor (double sampleRate = 48000.0, int blockSize = 512);

/** Sets a parameter through its host-facing interface, as automation would. */
void setParameter (KettlewaxAudioProcessor& processor, const char* id, float plainValue);

/** Runs numBlocks blocks of blockSize samples; midiForBlock may add events to each block. */
juce::AudioBuffer<float> render (KettlewaxAudioProcessor& processor, int numBlocks, int blockSize, std::function<void (int block, juce::MidiBuffer&)> midiForBlock = {});

/** A play head that reports a fixed tempo, or none at all. */
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    juce::Optional<double> bpm;
    juce::Optional<PositionInfo> getPosition() const override;
};

/** Runs the message loop for up to the given time, letting async updates through. */
void pumpMessages (int milliseconds = 50);

/** While one is alive, a JUCE assertion (a debug build's check on input a test sends on
    purpose, as a hostile host would) is counted instead of failing the test. */
struct ExpectJuceAssertions
{
    ExpectJuceAssertions() noexcept;
    ~ExpectJuceAssertions() noexcept;
    static bool active() noexcept;
    static void noteOne() noexcept;
    static int seen() noexcept;
};

/** A folder under the system temp folder, deleted with the object. */
struct TemporaryFolder
{
    TemporaryFolder();
    ~TemporaryFolder();
    juce::File folder;
};
} // namespace testhelpers
