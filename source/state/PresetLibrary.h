#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "HostState.h"
#include "Parameters.h"

#include <atomic>

/** The preset library: .ktwx files, the sound as an indented XML text file, loaded by file, by
    position in the preset list (factory presets first, then the user's) or by stepping
    through it, and saved by the editor. A preset sets every parameter, the skin and the
    sample; the name, file and skin go where a host state keeps them.

    Message thread only (and the command-line tool's one thread). Files come from anywhere: a
    file that cannot be read changes nothing and reports false.
*/
class PresetLibrary
{
public:
    PresetLibrary (juce::AudioProcessorValueTreeState& parameters,
                   const ParameterValues& parameterValues,
                   HostState& state);

    /** The default factory preset (else the first one), when there is any; leaves no preset file
        named, so the save icon cannot write over a factory preset. */
    void loadInitialPreset();
    /** Loads the preset at index (clamped into the list), trying the next one in direction when
        it cannot be loaded; false when none could be. */
    bool loadPresetAt (int index, int direction);
    /** Steps count presets from the current one, wrapping around the list; from no current
        preset, +1 is the first and -1 the last. */
    bool stepPreset (int count);
    int getPresetCount() const;

    /** Sets every parameter from the tree (defaults for missing ones) without notifying listeners. */
    void applyPresetParameters (const juce::ValueTree& tree);
    bool loadPresetFile (const juce::File& file, bool isFactory);
    /** Writes the sound as a preset file; false (and nothing recorded) when it could not be written. */
    bool savePresetTo (const juce::File& file);

    /** The loaded preset's position in the list; -1 before any. */
    std::atomic<int> currentPresetIndex { -1 };

private:
    juce::AudioProcessorValueTreeState& parameters;
    const ParameterValues& parameterValues;
    HostState& hostState;

    JUCE_DECLARE_NON_COPYABLE (PresetLibrary)
};
