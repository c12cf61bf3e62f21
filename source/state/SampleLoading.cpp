#include "PluginProcessor.h"

void KettlewaxAudioProcessor::loadSampleFromFile (const juce::File&) {}

bool KettlewaxAudioProcessor::loadSampleFromMemory (const juce::MemoryBlock&, const juce::String&) { return false; }

void KettlewaxAudioProcessor::installBuiltInTone() {}
