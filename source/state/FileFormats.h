#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/*  The fixed numbers and names of the files the instrument and its tools read and write: host
    states, .ktwx presets, the sample embedded in both, and the audio the tools render. Files
    already written depend on the format values, and the limits decide what outside input is
    refused, so each is spelled here once.
*/
namespace fileformats
{
//==============================================================================
// Preset files.

/** A preset file's extension, and the pattern that finds preset files in a folder. */
inline constexpr const char* presetExtension = ".ktwx";
inline constexpr const char* presetFilePattern = "*.ktwx";

/** The folder beside a preset that holds copies of samples too long to embed; preset scans
    skip it. */
inline constexpr const char* samplesFolderName = "Samples";

//==============================================================================
// Host states.

/** The magic number AudioProcessor::copyXmlToBinary puts before the text of a state. */
inline constexpr juce::uint32 stateBlobMagic = 0x21324356;

//==============================================================================
// The sample embedded in states and presets.

/** Samples up to this long are embedded; longer ones are saved by path only. */
inline constexpr double maximumEmbeddedSeconds = 30.0;

/** The embedded sample's FLAC bit depth and encoder quality option. */
inline constexpr int embeddedFlacBitDepth = 24;
inline constexpr int embeddedFlacQuality = 5;

//==============================================================================
// Limits on what is read from outside.

/** Longest path and longest name accepted from a state or preset, in characters. */
inline constexpr int maximumPathLength = 4096;
inline constexpr int maximumNameLength = 1024;

/** Largest embedded sample accepted, in bytes after base-64 decoding. */
inline constexpr std::size_t maximumEmbeddedBytes = (std::size_t) 192 << 20;

/** Largest state or preset text parsed: a state with a 30-second 8-channel 192 kHz sample is
    about 200 MB of text. */
inline constexpr std::size_t maximumXmlBytes = (std::size_t) 256 << 20;
/** Deepest element nesting parsed; states and presets are two levels deep. */
inline constexpr int maximumXmlDepth = 16;

/** Largest preset file the command-line tool inspects: a preset with a 30-second stereo
    sample embedded is about 10 MB. */
inline constexpr juce::int64 maximumInspectedPresetBytes = 128 * 1024 * 1024;
/** Deepest element nesting the command-line tool hands to JUCE's recursive parser. */
inline constexpr int maximumInspectedNesting = 64;

//==============================================================================
// Audio the tools render.

/** Bit depth of rendered WAV and FLAC files, and of 32-bit float WAV. */
inline constexpr int renderBitDepth = 24;
inline constexpr int renderFloatBitDepth = 32;
} // namespace fileformats
