#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/*  Where `kettlewax render` puts its audio: a WAV (24-bit or 32-bit float) or FLAC file,
    written into a temporary file beside the target and renamed over it only when everything
    was written, or a WAV on standard output. A failed render leaves nothing behind.
*/
namespace render
{
enum class OutputFormat
{
    wav24,
    wavFloat,
    flac24
};

class AudioOutput
{
public:
    ~AudioOutput();

    /** target "-" means standard output (always WAV). */
    juce::Result open (const juce::String& target, OutputFormat format, double sampleRate, int numChannels);
    bool write (const juce::AudioBuffer<float>& audio, int numSamples);
    /** Completes the file and renames it into place (or writes standard output). */
    juce::Result finish();

    juce::String describe() const;

    /** Why write() failed, as a sentence naming the file. */
    juce::Result writeFailure() const;

private:
    juce::File target;
    bool toStandardOutput = false;
    OutputFormat format = OutputFormat::wav24;
    double sampleRate = 0.0;
    std::unique_ptr<juce::TemporaryFile> temporary;
    juce::FileOutputStream* fileStream = nullptr; // owned by the writer
    juce::MemoryBlock memory;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

/** A system error text ("No space left on device") as the end of a sentence: lower case,
    and plain words for the failures a render meets. */
juce::String errorAsSentence (const juce::String& systemText);

/** The format a file name asks for: .wav (24-bit, or float with wantFloat) or .flac. */
juce::Result formatForFile (const juce::String& target, bool wantFloat, OutputFormat& format);
} // namespace render
