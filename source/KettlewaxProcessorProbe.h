#pragma once

#include "PluginProcessor.h"

/** The processor's parts, for the tests, the tools and the benchmarks, which drive and watch
    them directly. Nothing of the instrument itself includes this: the window goes through
    InstrumentForEditor, hosts through juce::AudioProcessor.

    A probe is a bundle of references, cheap to make: partsOf (processor).handOff.
*/
struct KettlewaxProcessorProbe
{
    explicit KettlewaxProcessorProbe (KettlewaxAudioProcessor& p) noexcept
        : parameters (p.parameters)
        , parameterValues (p.parameterValues)
        , keyboardState (p.keyboardState)
        , handOff (p.handOff)
        , sampleStore (p.sampleStore)
        , workBuffer (p.workBuffer)
        , chainParameters (p.chainParameters)
        , effectChain (p.effectChain)
        , outputLimiter (p.outputLimiter)
        , voiceEngine (p.voiceEngine)
        , hostState (p.hostState)
        , presetLibrary (p.presetLibrary)
        , processor (p)
    {
    }

    juce::AudioProcessorValueTreeState& parameters;
    const ParameterValues& parameterValues;
    juce::MidiKeyboardState& keyboardState;
    MessageHandOff& handOff;
    SampleStore& sampleStore;
    juce::AudioBuffer<float>& workBuffer;
    ChainParameters& chainParameters;
    EffectChain& effectChain;
    OutputLimiter& outputLimiter;
    VoiceEngine& voiceEngine;
    HostState& hostState;
    PresetLibrary& presetLibrary;

    double hostTempo() const { return processor.hostTempo(); }

    static void
        copyToHostChannels (const juce::AudioBuffer<float>& work, juce::AudioBuffer<float>& host, int numSamples)
    {
        KettlewaxAudioProcessor::copyToHostChannels (work, host, numSamples);
    }

private:
    KettlewaxAudioProcessor& processor;
};

inline KettlewaxProcessorProbe partsOf (KettlewaxAudioProcessor& processor) noexcept
{
    return KettlewaxProcessorProbe { processor };
}
