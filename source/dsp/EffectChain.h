#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The fixed chain of eight stages the voices' stereo mix passes through. Audio thread only. */
class EffectChain
{
public:
    explicit EffectChain (juce::AudioProcessorValueTreeState& state);

    void prepare (double sampleRate, int maximumBlockSize);
    void process (juce::AudioBuffer<float>& work, int numSamples, double bpm);

    /** Called by the voice engine for every note-on with a velocity above 0. */
    void noteStarted() noexcept;

private:
    juce::AudioProcessorValueTreeState& parameters;
};
