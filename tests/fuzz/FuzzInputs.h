#pragma once

#include "KettlewaxProcessorProbe.h"
#include "state/SampleDecoding.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <unistd.h>

// The instrument's three outside inputs as one-call harnesses: an audio file, a host state and a
// preset file, each followed by a few rendered blocks with notes playing. The libFuzzer programs
// (Fuzz.cpp) and the corpus replay in the normal test suite run exactly this code, so a finding
// that is fixed stays fixed in CI.
namespace fuzzinputs
{
/** What an audio input's first byte selects; the rest of the input is the file. */
inline const char* const audioKinds[] = { ".wav", ".aif", ".flac", ".ogg", ".mp3", "", "memory" };
constexpr int numAudioKinds = (int) (sizeof (audioKinds) / sizeof (audioKinds[0]));

/** Largest output magnitude a render may produce: the limiter's knee keeps the output well
    below this, so anything above is a fault. */
constexpr float outputBound = 4.0f;

inline juce::File scratchFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("kettlewax-fuzz-" + juce::String (::getpid()));
        f.createDirectory();
        return f;
    }();
    return folder;
}

/** For the fuzz programs: JUCE with this thread as the message thread (kept to the end of the
    process), and content roots in a scratch folder so no real presets are read. */
inline void initialiseProcess()
{
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);

    const auto root = scratchFolder();
    std::atexit ([] { scratchFolder().deleteRecursively(); });
    root.getChildFile ("factory").createDirectory();
    root.getChildFile ("user").createDirectory();
    ::setenv ("KETTLEWAX_FACTORY_ROOT", root.getChildFile ("factory").getFullPathName().toRawUTF8(), 1);
    ::setenv ("KETTLEWAX_USER_ROOT", root.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
}

/** One prepared instrument, reused from input to input (a fresh one per input would cost
    more than the input itself). */
inline KettlewaxAudioProcessor& instrument()
{
    // Destroyed at exit, so a debug build's leak check finds nothing left behind.
    static const auto processor = []
    {
        auto p = std::make_unique<KettlewaxAudioProcessor>();
        p->setPlayConfigDetails (0, 2, 48000.0, 256);
        p->prepareToPlay (48000.0, 256);
        return p;
    }();
    return *processor;
}

/** Plays two notes over a few blocks; false when any output sample is non-finite or beyond
    outputBound. */
inline bool rendersBounded (KettlewaxAudioProcessor& processor, int numBlocks = 3)
{
    juce::AudioBuffer<float> output (2, 256);
    bool bounded = true;

    for (int block = 0; block < numBlocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 79, (juce::uint8) 60), 17);
        }
        if (block == numBlocks - 1)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 200);

        output.clear();
        processor.processBlock (output, midi);

        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
            {
                const float x = output.getSample (channel, i);
                bounded = bounded && std::isfinite (x) && std::abs (x) <= outputBound;
            }
    }

    return bounded;
}

inline juce::File writeScratch (const juce::String& name, const void* data, size_t size)
{
    const auto file = scratchFolder().getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);
    return file;
}

/** An audio file of the kind the first byte selects, loaded as a dropped file (or as
    embedded FLAC bytes for "memory"), then played. */
inline bool run_audio (const uint8_t* data, size_t size)
{
    if (size < 1)
        return true;

    auto& processor = instrument();
    const auto* kind = audioKinds[data[0] % numAudioKinds];

    if (juce::String (kind) == "memory")
        partsOf (processor).sampleStore.loadSampleFromMemory (juce::MemoryBlock (data + 1, size - 1), "fuzz");
    else
        partsOf (processor).sampleStore.loadSampleFromFile (
            writeScratch (juce::String ("input") + kind, data + 1, size - 1));

    return rendersBounded (processor);
}

/** The decoding half of run_audio alone (no analysis, no instrument), so the readers and
    the checks in front of them get thousands of inputs a second. */
inline bool run_decode (const uint8_t* data, size_t size)
{
    if (size < 1)
        return true;

    PreparedSample sample;
    const auto* kind = audioKinds[data[0] % numAudioKinds];
    const auto result =
        juce::String (kind) == "memory"
            ? sampledecoding::decodeFlac (juce::MemoryBlock (data + 1, size - 1), sample)
            : sampledecoding::decodeFile (writeScratch (juce::String ("decode") + kind, data + 1, size - 1), sample);

    if (result.failed())
        return true;

    for (int channel = 0; channel < sample.buffer.getNumChannels(); ++channel)
        for (int i = 0; i < sample.buffer.getNumSamples(); ++i)
            if (! std::isfinite (sample.buffer.getSample (channel, i)))
                return false;

    return true;
}

/** Arbitrary bytes handed to setStateInformation, as a host restoring a damaged project. */
inline bool run_state (const uint8_t* data, size_t size)
{
    auto& processor = instrument();
    processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
    return rendersBounded (processor);
}

/** Arbitrary bytes as a user preset file, loaded as the preset menu would. */
inline bool run_preset (const uint8_t* data, size_t size)
{
    auto& processor = instrument();
    partsOf (processor).presetLibrary.loadPresetFile (writeScratch ("Fuzz Preset.ktwx", data, size), false);
    return rendersBounded (processor);
}
} // namespace fuzzinputs
