#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/*  The fixed numbers and names of the files the instrument and its tools read and write: host
    states, .ktwx presets, the sample embedded in both, the audio files loaded as samples and
    the audio the tools render. Files already written depend on the format values, and the
    limits decide what outside input is refused, so each is spelled here once.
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

//==============================================================================
// Audio files read as samples.

/** Refused beyond this: a forged or damaged header (or a recording no sampler wants) could
    otherwise ask for more memory than exists. 2^28 samples is 1 GiB of floats, about
    46 minutes of stereo at 48 kHz. */
inline constexpr juce::int64 maximumDecodedSamples = (juce::int64) 1 << 28;
inline constexpr int maximumChannels = 1024;

/** Rates outside this range are not audio any reader or the analysis handles sensibly. */
inline constexpr double minimumSampleRate = 1000.0;
inline constexpr double maximumSampleRate = 768000.0;

/** Samples per byte beyond what FLAC and Ogg Vorbis encoders produce even for digital
    silence (about 600 at their largest block sizes); a header claiming more is forged, and
    reading it would cost time and memory out of all proportion to the file. */
inline constexpr juce::int64 maximumCompressedSamplesPerByte = 2048;
/** The same for MP3, whose smallest frames carry 576 samples in 24 bytes or more. */
inline constexpr juce::int64 maximumMp3SamplesPerByte = 256;

//==============================================================================
// Skin pictures.

/** The largest skin the editor can use: its 700 x 540 base area at its largest zoom, 300 %,
    shows no more pixels than this. A skin's PNG header is read before the picture is
    decoded, and a larger one is refused (decoding it would cost its size in memory). */
inline constexpr int maximumSkinWidth = 2100;
inline constexpr int maximumSkinHeight = 1620;

/** A PNG of the largest skin, 16 bits per channel with alpha and stored without compression,
    takes about 27 MB; a skin file beyond this is not a picture the editor can use. */
inline constexpr juce::int64 maximumSkinFileBytes = (juce::int64) 32 << 20;

//==============================================================================
// Audio the tools render.

/** Bit depth of rendered WAV and FLAC files, and of 32-bit float WAV. */
inline constexpr int renderBitDepth = 24;
inline constexpr int renderFloatBitDepth = 32;
} // namespace fileformats
