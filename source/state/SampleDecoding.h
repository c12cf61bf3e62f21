#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "dsp/BandLimitedRead.h"

#include <atomic>
#include <memory>

/** A sample decoded and analysed on the loading thread, ready to be moved into the processor. */
struct PreparedSample
{
    juce::AudioBuffer<float> buffer; // playable length + 1 samples (the last stays 0), normalised
    double sampleRate = 0.0;
    float gain = 1.0f; // what the normalisation multiplied by
    float pitchHz = 0.0f; // 0 when no pitch was found
    juce::AudioBuffer<float> loop; // loopLength + 1 samples; untouched when there is no loop
    int loopStart = 0, loopLength = 0;
    int replacedSamples = 0; // non-finite decoded samples that were set to 0
    dsp::BandLimitedSample high; // the plain band-limited copies, when made during the analysis
};

/*  The decode and analysis half of a sample load, shared by the instrument and the command-line
    tool so that both prepare a file the same way. Runs on any thread, takes no lock, touches
    nothing but its own buffers. Failures come back as a juce::Result whose message says why.
*/
namespace sampledecoding
{
/** Decodes a file with the basic formats: the format claiming its extension, or for a file
    without any extension the first format that recognises its content. Repairs a dead
    channel. */
juce::Result decodeFile (const juce::File& file, PreparedSample& out);

/** Opens a reader on a file after the checks every load makes (its container, its MP3
    frames), reading no audio: null, with why in result, when it is refused or nothing reads it. */
std::unique_ptr<juce::AudioFormatReader> openCheckedReader (const juce::File& file, juce::Result& result);

/** Decodes FLAC bytes (embedded samples; no channel repair, it was done when first loaded). */
juce::Result decodeFlac (const juce::MemoryBlock& flacBytes, PreparedSample& out);

/** Reads a whole reader (or its first numFrames frames, when not negative) into a fresh
    buffer of that length + 1 samples, after checking that its channels, rate and size are
    usable. Non-finite samples (float files) come out as 0 and are counted. */
juce::Result readWhole (juce::AudioFormatReader& reader, PreparedSample& out, juce::int64 numFrames = -1);

/** When the quieter of the first two channels is more than 60 dB below the louder, copies the
    louder over every other channel. */
void repairDeadChannel (juce::AudioBuffer<float>& buffer);

/** Normalises, detects the pitch (published to pitchSink at once when given) and builds the
    sustain loop, in that order. */
void analyse (PreparedSample& sample, std::atomic<float>* pitchSink = nullptr);

/** analyse() in two halves: the normalisation, then what only reads the normalised samples. */
void normalise (PreparedSample& sample);
void analyseNormalised (PreparedSample& sample, std::atomic<float>* pitchSink = nullptr);
} // namespace sampledecoding
