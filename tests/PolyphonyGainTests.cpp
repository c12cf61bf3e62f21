#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// The polyphony gain, sample for sample, against its formula: the voices of a twin engine
// rendered one sample at a time without it, times the gain stepped once per sample toward
// 1 / sqrt (notes held at that sample).
namespace
{
constexpr double rate = 48000.0;

struct NoteEvent
{
    int position; // from the start of the render
    int note;
    bool on;

    juce::MidiMessage message() const
    {
        return on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, note);
    }
};

void configure (KettlewaxAudioProcessor& processor, int blockSize)
{
    for (auto [id, value] : { std::pair { ParamIDs::mono, 0.0f },
                              { ParamIDs::infLoop, 1.0f },
                              { ParamIDs::glide, 0.0f },
                              { ParamIDs::sustain, 80.0f },
                              { ParamIDs::release, 50.0f } })
        partsOf (processor).parameters.getRawParameterValue (id)->store (value);
    processor.setPlayConfigDetails (0, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
}

int heldNotes (const VoiceEngine& engine)
{
    int held = 0;
    for (auto& voice : engine.voices)
        held += voice.active && voice.note >= 0 ? 1 : 0;
    return held;
}
} // namespace

TEST (PolyphonyGain, EverySampleIsTheVoicesTimesTheGainSteppedOncePerSample)
{
    // Rising from far below, falling as notes join (some inside blocks), rising again as
    // released notes end inside blocks; each stretch long enough for the gain to settle, so
    // that a note joining or ending must move a gain that stood still.
    std::vector<NoteEvent> events { { 0, 60, true }, { 70000, 64, true }, { 70000, 67, true }, { 70333, 71, true } };
    for (int k = 0; k < 12; ++k)
        events.push_back ({ 80001, 36 + 3 * k, true });
    events.push_back ({ 90000, 36, false });
    events.push_back ({ 90000, 39, false });
    for (int k = 2; k < 12; ++k)
        events.push_back ({ 140017, 36 + 3 * k, false });

    const int total = 200000;
    const float startGain = 0.1f;
    const float falling = (float) (1.0 - std::exp (-1.0 / (0.01 * rate)));
    const float rising = (float) (1.0 - std::exp (-1.0 / (0.15 * rate)));

    for (int blockSize : { 1, 7, 64, 512, 4096 })
    {
        KettlewaxAudioProcessor engineWithGain, twin;
        configure (engineWithGain, blockSize);
        configure (twin, blockSize);
        partsOf (engineWithGain).voiceEngine.polyphonyGain = startGain;

        juce::AudioBuffer<float> out (2, total), voices (2, total);
        out.clear();
        voices.clear();
        std::vector<int> held ((size_t) total);

        for (int from = 0; from < total; from += blockSize)
        {
            const int n = juce::jmin (blockSize, total - from);
            juce::MidiBuffer midi;
            for (auto& event : events)
                if (event.position >= from && event.position < from + n)
                    midi.addEvent (event.message(), event.position - from);

            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, from, n);
            partsOf (engineWithGain).voiceEngine.process (block, midi, n);
        }

        // The twin, one sample at a time: a note counts from its note-on, and a released one
        // until the sample where it ends.
        {
            const juce::ScopedLock sl (partsOf (twin).sampleStore.sampleLock);
            for (int i = 0; i < total; ++i)
            {
                for (auto& event : events)
                    if (event.position == i)
                        partsOf (twin).voiceEngine.handleMidiEvent (event.message(), 0);
                partsOf (twin).voiceEngine.renderVoices (voices, i, 1);
                held[(size_t) i] = heldNotes (partsOf (twin).voiceEngine);
            }
        }

        float gain = startGain;
        int mismatches = 0, stillFor = 0, movedWhileStill = 0;
        for (int i = 0; i < total; ++i)
        {
            const float target = 1.0f / std::sqrt ((float) juce::jmax (held[(size_t) i], 1));
            const float before = gain;
            gain += (target - gain) * (gain > target ? falling : rising);

            if (i > 0 && held[(size_t) i] != held[(size_t) i - 1] && stillFor > 500)
                ++movedWhileStill;
            stillFor = gain == before ? stillFor + 1 : 0;

            for (int c = 0; c < 2; ++c)
            {
                const float expected = voices.getSample (c, i) * gain;
                if (std::memcmp (&expected, out.getReadPointer (c, i), sizeof (float)) != 0 && mismatches++ < 5)
                    ADD_FAILURE() << "blocks of " << blockSize << ", channel " << c << ", sample " << i << ": "
                                  << out.getSample (c, i) << " instead of " << expected;
            }
        }
        EXPECT_EQ (mismatches, 0) << "blocks of " << blockSize;
        EXPECT_EQ (partsOf (engineWithGain).voiceEngine.polyphonyGain, gain) << "blocks of " << blockSize;
        EXPECT_EQ (movedWhileStill, 4) << "blocks of " << blockSize
                                       << ": the count must move a settled gain, as notes join and as they end";
    }
}
