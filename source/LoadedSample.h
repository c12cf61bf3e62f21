#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/BandLimitedRead.h"

#include <memory>

/** The sample the voices play, with everything its analysis derived from it.

    A load builds one on the loading thread and the sample store installs it whole; from then on
    nobody changes it. The store keeps the current record behind sampleLock. The audio
    thread only borrows that pointer while it holds the lock and never owns a reference, so
    a replaced record is always freed by whoever replaced it or still uses it (an install, a
    state save), never by the audio thread.
*/
struct LoadedSample
{
    using Ptr = std::shared_ptr<const LoadedSample>;

    juce::AudioBuffer<float> buffer; // playable length + 1 samples, the last 0; normalised
    double sourceSampleRate = 48000.0; // the recording's own rate; nothing is resampled
    juce::AudioBuffer<float> loop; // loopLength + 1 samples, no channels without a loop
    int loopStart = 0, loopLength = 0; // in buffer indices; loopLength 0: no loop
    int startOffset = 0; // where every note starts
    int semitoneOffset = 0; // added to every note: 0 built-in tone, 12 loaded
    juce::String name { "default" };
    int generation = 0; // the store's sampleGeneration it was installed as
    dsp::BandLimitedSample high; // band-limited copies of buffer and loop; made only for High

    int playableLength() const noexcept { return juce::jmax (0, buffer.getNumSamples() - 1); }
};

/** How an embedded sample (a state's or a preset's) is transposed when it comes back: by the
    octave of a loaded file, not at all (the built-in tone), or, for data that does not say so
    (states and presets saved before the transposition was kept), not at all exactly when the
    data is the built-in tone. */
enum class EmbeddedPitch
{
    loadedFile,
    builtInTone,
    unstated
};
