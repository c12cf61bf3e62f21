#pragma once

#include "KettlewaxProcessorProbe.h"

#include <functional>
#include <memory>

namespace testhelpers
{
/** A processor prepared for stereo at the given rate and block size. */
std::unique_ptr<KettlewaxAudioProcessor> makePreparedProcessor (double sampleRate = 48000.0, int blockSize = 512);

/** Sets a parameter through its host-facing interface, as automation would. */
void setParameter (KettlewaxAudioProcessor& processor, const char* id, float plainValue);

/** Runs numBlocks blocks of blockSize samples; midiForBlock may add events to each block. */
juce::AudioBuffer<float> render (KettlewaxAudioProcessor& processor,
                                 int numBlocks,
                                 int blockSize,
                                 std::function<void (int block, juce::MidiBuffer&)> midiForBlock = {});

/** A processor that does nothing, as a home for a parameter tree or a host state: the parts
    that need a juce::AudioProcessor and nothing else of the instrument. */
struct BareProcessor : juce::AudioProcessor
{
    BareProcessor() : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)) {}

    const juce::String getName() const override { return "bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** A stereo buffer of n samples, each channel holding one value. */
juce::AudioBuffer<float> constantStereo (float left, float right, int n);

/** A play head that reports a fixed tempo, or none at all. */
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    juce::Optional<double> bpm;
    juce::Optional<PositionInfo> getPosition() const override;
};

/** Runs the message loop for up to the given time, letting async updates through. */
void pumpMessages (int milliseconds = 50);

/** Runs the message loop until the processor's timer has taken over every program change and
    preset step the audio thread handed off, however late a loaded machine lets the timer fire.
    Returns false if that has not happened within ten seconds. */
bool serveHandedOffPresetRequests (KettlewaxAudioProcessor& processor);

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
