#include "EffectChain.h"
#include "PluginProcessor.h"

EffectChain::EffectChain (juce::AudioProcessorValueTreeState& state) : parameters (state) {}

void EffectChain::prepare (double, int) {}

void EffectChain::process (juce::AudioBuffer<float>&, int, double) {}

void EffectChain::noteStarted() noexcept {}

void KettlewaxAudioProcessor::prepareEffectChain (double sampleRate, int maximumBlockSize)
{
    effectChain.prepare (sampleRate, maximumBlockSize);
}

void KettlewaxAudioProcessor::processEffectChain (juce::AudioBuffer<float>& work, int numSamples, double bpm)
{
    effectChain.process (work, numSamples, bpm);
}
