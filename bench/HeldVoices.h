#pragma once

#include "BenchSignals.h"
#include "KettlewaxProcessorProbe.h"

#include <memory>

// The voice set-up the voice and ratio benchmarks share: a full-scale noise sample with a loop,
// and sixteen held notes two semitones apart.
namespace benchsignals
{
/** Sets a parameter's raw value, as the host's automation would leave it. */
inline void setRaw (KettlewaxAudioProcessor& processor, const char* id, float value)
{
    partsOf (processor).parameters.getRawParameterValue (id)->store (value);
}

/** Prepares the processor for stereo output and sets the voices up as the voice benchmarks
    play them: polyphonic, the loop held, no glide. */
inline void preparePolyphonicLooping (KettlewaxAudioProcessor& processor, double rate, int blockSize)
{
    processor.setPlayConfigDetails (0, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    setRaw (processor, ParamIDs::mono, 0.0f);
    setRaw (processor, ParamIDs::infLoop, 1.0f);
    setRaw (processor, ParamIDs::glide, 0.0f);
}

inline void installNoiseSample (KettlewaxAudioProcessor& processor, int sampleLength, int loopStart, int loopLength)
{
    auto sample = std::make_shared<LoadedSample>();
    sample->buffer = fullScaleNoise (2, sampleLength + 1);
    sample->loop = fullScaleNoise (2, loopLength + 1);
    sample->loopStart = loopStart;
    sample->loopLength = loopLength;
    sample->sourceSampleRate = 44100.0;
    sample->semitoneOffset = 12;
    partsOf (processor).sampleStore.installSample (std::move (sample), false);
}

/** Starts the notes; the caller holds sampleLock, as the audio thread would. */
inline void holdNotes (KettlewaxAudioProcessor& processor, int count)
{
    for (int v = 0; v < count; ++v)
        partsOf (processor).voiceEngine.handleMidiEvent (juce::MidiMessage::noteOn (1, 36 + 2 * v, (juce::uint8) 100));
}
} // namespace benchsignals
