/*
 * Synthesises two short decaying tones, encodes them in each audio format and puts in front of
 * each file the selector byte that run_audio and run_decode strip off again. It then loads one
 * encoded tone into the shared instrument, so that the state and the preset captured from it both
 * carry a sample. Those go out without a selector, because run_state and run_preset take their
 * input whole. The scratch roots have to be set before the instrument is first asked for, since
 * that call constructs it.
 */
#include "FuzzInputs.h"

#include <iostream>

// Writes the seed corpora: small valid inputs of every kind, made by the instrument's own code
// (JUCE's writers for the audio formats, getStateInformation and savePresetTo for the rest).
// Usage: kettlewax_fuzz_seeds OUTPUT_FOLDER [MP3_FILE]; JUCE has no MP3 writer, so the MP3 seed is
// copied from MP3_FILE (the wav-16-mono seed encoded with lame).

namespace
{
// The peak stays under 0.5 * 1.25 = 0.625, so the integer encodings never clip.
juce::AudioBuffer<float> tone (int channels, int length, double rate, double hz)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            // Each further channel is 1% sharper (330 Hz, then 333.3 Hz), so a stereo seed holds
            // two different signals.
            const double phase = juce::MathConstants<double>::twoPi * hz * (1.0 + 0.01 * channel) * t;
            buffer.setSample (channel,
                              i,
                              (float) (0.5 * std::exp (-2.0 * t) * (std::sin (phase) + 0.25 * std::sin (2.0 * phase))));
        }
    return buffer;
}

// Takes over the stream whether or not it succeeds: the writer deletes it, or the failure branch
// does.
bool write (juce::AudioFormat& format,
            juce::OutputStream* stream,
            const juce::AudioBuffer<float>& audio,
            double rate,
            int bits)
{
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream, rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
    {
        // createWriterFor leaves the stream with its caller when it returns null.
        delete stream;
        return false;
    }
    // The writer's destructor, run on return, completes the file and deletes the stream.
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::MemoryBlock encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::MemoryBlock bytes;
    // The stream trims the block to the bytes written when it is destroyed, so bytes is complete
    // only after write returns.
    write (format, new juce::MemoryOutputStream (bytes, false), audio, rate, bits);
    return bytes;
}

// kind is an index into audioKinds; the harnesses take it modulo the table's size, so 1 selects
// ".aif".
void save (const juce::File& file, uint8_t kind, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock withKind (&kind, 1);
    withKind.append (bytes.getData(), bytes.getSize());
    file.getParentDirectory().createDirectory();
    file.replaceWithData (withKind.getData(), withKind.getSize());
}

void saveRaw (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: kettlewax_fuzz_seeds OUTPUT_FOLDER [MP3_FILE]\n";
        return 2;
    }

    fuzzinputs::initialiseProcess();
    // getChildFile accepts an absolute path too, so either form of argument works.
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto audioDir = out.getChildFile ("audio");

    constexpr double rate = 8000.0;
    const auto mono = tone (1, 4800, rate, 220.0); // 0.6 s: long enough for pitch and loop
    const auto stereo = tone (2, 2400, rate, 330.0);

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    save (audioDir.getChildFile ("wav-16-mono"), 0, encode (wav, mono, rate, 16));
    // JUCE's WAV writer stores 32-bit samples as floating point.
    save (audioDir.getChildFile ("wav-float-stereo"), 0, encode (wav, stereo, rate, 32));
    save (audioDir.getChildFile ("aiff-24-mono"), 1, encode (aiff, mono, rate, 24));
    save (audioDir.getChildFile ("aiff-16-stereo"), 1, encode (aiff, stereo, rate, 16));
    save (audioDir.getChildFile ("flac-16-mono"), 2, encode (flac, mono, rate, 16));
    save (audioDir.getChildFile ("ogg-mono"), 3, encode (ogg, mono, rate, 0));
    save (audioDir.getChildFile ("noext-wav"), 5, encode (wav, stereo, rate, 16));
    // Kind 6 is "memory": these bytes reach the FLAC decoder without passing through a file.
    save (audioDir.getChildFile ("memory-flac-24"), 6, encode (flac, stereo, rate, 24));

    if (argc > 2)
    {
        juce::MemoryBlock mp3;
        juce::File (argv[2]).loadFileAsData (mp3);
        save (audioDir.getChildFile ("mp3"), 4, mp3);
    }

    // A state and a preset that carry a short embedded sample, and the same without it.
    auto& processor = fuzzinputs::instrument();
    partsOf (processor).sampleStore.loadSampleFromMemory (encode (flac, stereo, rate, 16), "seed");

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    saveRaw (out.getChildFile ("state/embedded"), state);

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
    {
        xml->removeAttribute ("sampleDataEnc");
        xml->removeAttribute ("sampleDataName");
        juce::MemoryBlock bare;
        // Packing the XML again writes a header with the new length, so the shortened state still
        // unpacks.
        juce::AudioProcessor::copyXmlToBinary (*xml, bare);
        saveRaw (out.getChildFile ("state/no-sample"), bare);
    }

    const auto presetFile = fuzzinputs::scratchFolder().getChildFile ("Seed.ktwx");
    partsOf (processor).presetLibrary.savePresetTo (presetFile);
    juce::MemoryBlock preset;
    presetFile.loadFileAsData (preset);
    saveRaw (out.getChildFile ("preset/embedded"), preset);

    if (auto xml = juce::parseXML (presetFile))
    {
        xml->removeAttribute ("sampleDataEnc");
        xml->removeAttribute ("sampleDataName");
        // Both temporary strings live to the end of the full expression, by which time MemoryBlock
        // has copied the bytes.
        saveRaw (out.getChildFile ("preset/no-sample"),
                 juce::MemoryBlock (xml->toString().toRawUTF8(), xml->toString().getNumBytesAsUTF8()));
    }

    // Comes last because the preset seeds are read back from this folder.
    fuzzinputs::scratchFolder().deleteRecursively();
    std::cout << "seeds written to " << out.getFullPathName() << "\n";
    return 0;
}
