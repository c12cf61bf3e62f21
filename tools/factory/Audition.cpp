/*
 * Loads each preset named in the library's manifest into a new instrument, feeds it a short MIDI
 * phrase block by block and writes the stereo result as a WAV. The phrase depends on the mono
 * setting of the loaded preset, so loading comes first, then preparing, then choosing the notes.
 * The run stops at the first preset that cannot be loaded or written, leaving the earlier WAVs in
 * place.
 */
#include "Audition.h"

#include "Manifest.h"
#include "KettlewaxProcessorProbe.h"
#include "state/FileFormats.h"

#include <memory>
#include <vector>

namespace factory
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    struct NoteEvent
    {
        double start, length;
        int offset;
    };

    std::vector<NoteEvent> phraseFor (bool mono)
    {
        std::vector<NoteEvent> events;
        if (mono)
        {
            // Sixteenths at 120 BPM, with a slide into the octave.
            const int line[] = { 0, 0, 12, 0, 7, 0, 10, 12, 0, 3, 0, 15, 12, 7, 5, 3 };
            // Step 6 starts at 0.75 s and lasts until 1.0 s, so it is still held when step 7
            // starts at 0.875 s. The other steps end 25 ms before the next one.
            for (int i = 0; i < 16; ++i)
                events.push_back ({ i * 0.125, i == 6 ? 0.25 : 0.1, line[i] });
        }
        else
        {
            const int arpeggio[] = { 0, 4, 7, 12 };
            for (int i = 0; i < 4; ++i)
                events.push_back ({ i * 0.5, 0.45, arpeggio[i] });
            for (int offset : { 0, 4, 7 })
                events.push_back ({ 2.0, 2.0, offset });
        }
        return events;
    }

    bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
    {
        // A JUCE file stream appends to an existing file, so an earlier render has to go first.
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), rate, 2, fileformats::renderBitDepth, {}, 0));
        return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
} // namespace

bool renderAuditions (const juce::File& root, const juce::File& folder)
{
    juce::Array<ManifestEntry> entries;
    if (! readManifest (root.getChildFile (manifestFileName), entries) || ! folder.createDirectory())
        return false;

    for (const auto& entry : entries)
    {
        KettlewaxAudioProcessor processor;
        if (! partsOf (processor).presetLibrary.loadPresetFile (root.getChildFile (entry.file), true))
            return false;

        processor.setPlayConfigDetails (0, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        const auto events = phraseFor (partsOf (processor).parameterValues.isOn (ParamIDs::mono));
        // Whole blocks only: 288000 / 512 gives 562, so a take is 287744 frames. The last note
        // ends by 4.0 s, which leaves about 2 s for tails.
        const int numBlocks = (int) (6.0 * rate) / blockSize;
        juce::AudioBuffer<float> audio (2, numBlocks * blockSize), block (2, blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            const int first = b * blockSize;
            for (const auto& event : events)
            {
                // Absolute frames, made relative to the block below: 0.125 s is frame 6000, which
                // is offset 368 in block 11.
                const int on = (int) (event.start * rate), off = (int) ((event.start + event.length) * rate);
                if (on >= first && on < first + blockSize)
                    midi.addEvent (juce::MidiMessage::noteOn (1, entry.note + event.offset, (juce::uint8) 100),
                                   on - first);
                if (off >= first && off < first + blockSize)
                    midi.addEvent (juce::MidiMessage::noteOff (1, entry.note + event.offset), off - first);
            }

            block.clear();
            processor.processBlock (block, midi);
            for (int channel = 0; channel < 2; ++channel)
                audio.copyFrom (channel, first, block, channel, 0, blockSize);
        }

        if (! writeWav (folder.getChildFile (entry.name + ".wav"), audio))
            return false;
    }
    return true;
}
} // namespace factory
