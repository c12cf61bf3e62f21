#include "PluginProcessor.h"

void KettlewaxAudioProcessor::getStateInformation (juce::MemoryBlock&) {}

void KettlewaxAudioProcessor::setStateInformation (const void*, int) {}
