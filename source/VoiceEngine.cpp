#include "PluginProcessor.h"

// The voice engine: MIDI in, sixteen sample voices out. Every function here runs with
// sampleLock held.

void KettlewaxAudioProcessor::handleMidiEvent (const juce::MidiMessage&) {}

void KettlewaxAudioProcessor::renderVoices (juce::AudioBuffer<float>&, int, int) {}

void KettlewaxAudioProcessor::restartHeldVoices() {}
