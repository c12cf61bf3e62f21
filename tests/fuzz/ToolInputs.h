#pragma once

#include "FuzzInputs.h"

#include "Arguments.h"
#include "OfflineRender.h"
#include "PresetFacts.h"
#include "Score.h"

#include <string>

// The command-line tool's outside inputs as one-call harnesses, beside the instrument's: the
// preset file `kettlewax inspect` reads, the text of `render --notes` and the MIDI file of
// `render --midi`. Each goes through the code the tool runs, from the raw bytes on.
namespace fuzzinputs
{
/** A preset file as `inspect` reads it: the guarded parse, the warnings, the sample's facts
    and the instrument's reading of the values. */
inline bool run_inspect (const uint8_t* data, size_t size)
{
    const auto file = writeScratch ("inspect/Fuzz.ktwx", data, size);
    juce::ValueTree tree;
    if (presetfacts::readPresetTree (file, tree).failed())
        return true;

    auto& processor = instrument();
    const auto warnings = presetfacts::parameterWarnings (tree, processor);
    juce::ignoreUnused (warnings);
    juce::DynamicObject facts;
    presetfacts::addTo (facts, presetfacts::describeSample (tree, file.getParentDirectory()));
    partsOf (processor).presetLibrary.applyPresetParameters (tree);
    return rendersBounded (processor, 1);
}

/** The bytes of a `--notes` argument: the tool's UTF-8 check, then the note list's parser.
    A command-line argument ends at its first zero byte. */
inline bool run_notes (const uint8_t* data, size_t size)
{
    const std::string argument (reinterpret_cast<const char*> (data), size);
    if (! arguments::isValidUtf8 (argument.c_str()))
        return true;

    render::Score score;
    if (render::parseNoteList (juce::String::fromUTF8 (argument.c_str()), 100, 120.0, score).failed())
        return true;

    for (const auto& event : score.events)
        if (! std::isfinite (event.seconds) || event.seconds < 0.0 || event.seconds > render::maximumSeconds)
            return false;
    return ! score.events.empty() && score.end <= render::maximumSeconds;
}

/** A MIDI file as `render --midi` reads it; a short score is also played to the end of a
    brief tail. */
inline bool run_midi (const uint8_t* data, size_t size)
{
    render::Score score;
    if (render::readMidiFile (writeScratch ("score.mid", data, size), score).failed())
        return true;

    double previous = 0.0;
    for (const auto& event : score.events)
    {
        if (! std::isfinite (event.seconds) || event.seconds < previous || event.seconds > render::maximumSeconds)
            return false;
        previous = event.seconds;
    }

    if (score.end > 2.0)
        return true;

    auto& processor = instrument();
    render::RenderSettings settings;
    settings.sampleRate = 48000.0;
    settings.blockSize = 256;
    settings.maximumTailSeconds = 0.1;
    render::RenderStatistics statistics;
    bool bounded = true;
    const bool rendered = render::renderScore (
        processor,
        score,
        settings,
        [&bounded] (const juce::AudioBuffer<float>& audio, int numSamples)
        {
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                for (int i = 0; i < numSamples; ++i)
                    bounded = bounded && std::isfinite (audio.getSample (channel, i))
                              && std::abs (audio.getSample (channel, i)) <= outputBound;
            return true;
        },
        {},
        statistics);

    // The shared instrument goes back to the block size the other harnesses play.
    processor.prepareToPlay (48000.0, 256);
    return rendered && bounded;
}
} // namespace fuzzinputs
