/*
 * Turns saved state and embedded sample text back into XML and audio that a test can inspect.
 * decodeEmbedded unpacks base64, deciphers the bytes if asked and passes them to decodeFlac, which
 * fills a DecodedSample. stateXml and blobFromXml convert between a state blob and its XML through
 * JUCE's binary format.
 */
#pragma once

#include "state/SampleKey.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_cryptography/juce_cryptography.h>

// Reads embedded sample data back the way an independent reader would, so the state tests can
// check what was written without going through the instrument's own loader.
namespace statetest
{
struct DecodedSample
{
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    int bitsPerSample = 0;
    bool ok = false;
};

inline DecodedSample decodeFlac (const juce::MemoryBlock& flac)
{
    DecodedSample result;
    juce::FlacAudioFormat format;
    // The stream reads the caller's bytes without copying them, so they must outlive the reader;
    // the final true deletes the stream if opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (flac, false), true));
    if (reader == nullptr)
        return result;

    result.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&result.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    result.rate = reader->sampleRate;
    result.bitsPerSample = (int) reader->bitsPerSample;
    result.ok = true;
    return result;
}

inline DecodedSample decodeEmbedded (const juce::String& text, bool enciphered)
{
    juce::MemoryBlock bytes;
    if (! bytes.fromBase64Encoding (text))
        return {};

    if (enciphered)
    {
        const auto key = samplekey::sampleKey();
        // Decrypts in place and returns the length without cipher padding, or a negative number on
        // failure.
        const int size = juce::BlowFish (key.data(), (int) key.size()).decrypt (bytes.getData(), bytes.getSize());
        if (size < 0)
            return {};
        bytes.setSize ((size_t) size);
    }

    return decodeFlac (bytes);
}

// Null when the blob has no valid JUCE header or its text does not parse.
inline std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

inline juce::MemoryBlock blobFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}
} // namespace statetest
