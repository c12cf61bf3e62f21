#pragma once

#include <juce_core/juce_core.h>

/*  The names in a saved host state and in a .ktwx preset file: one XML element (the parameter
    tree) whose attributes describe the sound, with one child per parameter. Files written by
    every earlier build use exactly these spellings, so they never change; anything that reads
    or writes either format takes its names from here.
*/
namespace statekeys
{
/** The root element: the parameter tree's type. */
inline const juce::Identifier root { "PARAMS" };

/** One child per parameter: its ID and its plain value. */
inline const juce::Identifier parameter { "PARAM" };
inline const juce::Identifier id { "id" };
inline const juce::Identifier value { "value" };

/** The sound's name as the display shows it. */
inline const juce::Identifier presetName { "presetName" };
/** The preset file the save icon writes over (host states only). */
inline const juce::Identifier presetFile { "presetFile" };
/** The skin picture's name, without folder or extension. */
inline const juce::Identifier skin { "skin" };
/** The editor's zoom (host states only). */
inline const juce::Identifier guiScale { "guiScale" };

/** How the voices read the sample: "high" for the band-limited read; absent (or anything
    else) for the linear one, as every file written before it existed. */
inline const juce::Identifier quality { "quality" };
inline constexpr const char* highQuality = "high";

/** Where the sample came from: an absolute path. */
inline const juce::Identifier samplePath { "samplePath" };
/** A copy of the sample beside a preset, relative to the preset's folder (presets only). */
inline const juce::Identifier sampleRel { "sampleRel" };
/** The sample itself: enciphered FLAC as JUCE base 64, and the name it was loaded under. */
inline const juce::Identifier sampleDataEnc { "sampleDataEnc" };
inline const juce::Identifier sampleDataName { "sampleDataName" };
/** The semitones the embedded sample is played transposed by, written only when that is not
    a loaded file's octave ("0" for the built-in tone). */
inline const juce::Identifier sampleSemitones { "sampleSemitones" };
/** Plain FLAC as JUCE base 64; read, never written. */
inline const juce::Identifier sampleData { "sampleData" };
} // namespace statekeys
