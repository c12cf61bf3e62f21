#include "dsp/ChainTestSignals.h"
#include "dsp/CutoffFilter.h"
#include "dsp/DoublerFlanger.h"
#include "dsp/Preamp.h"
#include "dsp/ReverbStage.h"
#include "dsp/Saturator.h"
#include "dsp/Smash.h"
#include "dsp/StereoDelay.h"
#include "dsp/Wobble.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

// The sound must not change when the stages or the voices are made faster: each stage, on the
// input and settings its benchmark uses, and a phrase through the whole instrument are compared
// with renders made before any such change and kept under fixtures/reference. A difference is
// allowed only below -100 dB of full scale (1e-5), where faster forms of tanh, exp and log may
// differ from the library's by a few units in the last place.
//
// To make new references (only when the sound is meant to change), run this test with
// KETTLEWAX_WRITE_REFERENCE set to a folder and copy the files into fixtures/reference; with
// KETTLEWAX_REFERENCE_REPORT set it prints each render's largest difference.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int stageBlocks = 40; // 0.43 s: the delay's echoes and the reverb's tail are in
constexpr int keptBlocks[] = { 0, 1, 38, 39 }; // the start (ramps, empty lines) and the settled end
constexpr int phraseBlocks = 48;
constexpr float allowedDifference = 1.0e-5f; // -100 dBFS

juce::File referenceFolder() { return juce::File (KETTLEWAX_TEST_FIXTURES).getChildFile ("reference"); }

juce::File writeFolder()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("KETTLEWAX_WRITE_REFERENCE", {});
    return path.isEmpty() ? juce::File() : juce::File (path);
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
        return audio;

    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

/** Writes the render when asked to, else compares it with the stored one. */
void checkAgainstReference (const juce::String& name, const juce::AudioBuffer<float>& render)
{
    const auto file = name + ".wav";

    if (const auto folder = writeFolder(); folder != juce::File())
    {
        folder.createDirectory();
        ASSERT_TRUE (writeWav (folder.getChildFile (file), render)) << file;
        return;
    }

    const auto reference = readWav (referenceFolder().getChildFile (file));
    ASSERT_EQ (reference.getNumChannels(), 2) << file;
    ASSERT_EQ (reference.getNumSamples(), render.getNumSamples()) << file;

    float worst = 0.0f;
    int worstAt = 0;
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < render.getNumSamples(); ++i)
        {
            const float difference = std::abs (render.getSample (c, i) - reference.getSample (c, i));
            if (! (difference <= worst)) // NaN counts as the worst
            {
                worst = difference;
                worstAt = i;
            }
        }
    }

    if (juce::SystemStats::getEnvironmentVariable ("KETTLEWAX_REFERENCE_REPORT", {}).isNotEmpty())
        std::cout << name << ": " << juce::Decibels::gainToDecibels (worst, -400.0f) << " dBFS" << std::endl;

    EXPECT_LE (worst, allowedDifference) << name << ": " << juce::Decibels::gainToDecibels (worst, -400.0f)
                                         << " dBFS at frame " << worstAt;
}

/** The stage benchmarks' loop: the same block of seeded noise, fresh every block. */
juce::AudioBuffer<float> renderStage (juce::int64 seed, const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    juce::ScopedNoDenormals noDenormals;
    const auto source = chaintest::noiseBuffer (blockSize, 0.5f, seed);
    juce::AudioBuffer<float> work (2, blockSize);
    juce::AudioBuffer<float> kept (2, (int) std::size (keptBlocks) * blockSize);

    int next = 0;
    for (int b = 0; b < stageBlocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, source, c, 0, blockSize);

        process (work);

        if (next < (int) std::size (keptBlocks) && keptBlocks[next] == b)
        {
            for (int c = 0; c < 2; ++c)
                kept.copyFrom (c, next * blockSize, work, c, 0, blockSize);
            ++next;
        }
    }

    return kept;
}

struct StageCase
{
    const char* name;
    std::function<juce::AudioBuffer<float>()> render;
};

// The settings and seeds of bench/ChainBench.cpp (seed 42) and bench/StageBench.cpp (seed 1).
const StageCase stageCases[] = {
    { "doubler",
      []
      {
          DoublerFlanger stage;
          stage.prepare (rate, blockSize);
          const DoublerFlanger::Settings settings { 35.0f, 50.0f, 0.4f, 40.0f, 50.0f, true };
          return renderStage (42, [&] (auto& work) { stage.process (work, blockSize, settings); });
      } },
    { "flanger",
      []
      {
          DoublerFlanger stage;
          stage.prepare (rate, blockSize);
          const DoublerFlanger::Settings settings { 60.0f, 80.0f, 3.0f, 85.0f, 70.0f, false };
          return renderStage (42, [&] (auto& work) { stage.process (work, blockSize, settings); });
      } },
    { "delay",
      []
      {
          StereoDelay stage;
          stage.prepare (rate, blockSize);
          const StereoDelay::Settings settings { 350.0f, 40.0f, 25.0f };
          return renderStage (42, [&] (auto& work) { stage.process (work, blockSize, settings); });
      } },
    { "reverb",
      []
      {
          ReverbStage stage;
          stage.prepare (rate, blockSize);
          const ReverbStage::Settings settings { 60.0f, 50.0f, 20.0f };
          return renderStage (42, [&] (auto& work) { stage.process (work, blockSize, settings); });
      } },
    { "wobble",
      []
      {
          Wobble stage;
          stage.prepare (rate, blockSize);
          const Wobble::Settings settings { 2.0f, 50.0f, 0.0f };
          return renderStage (42, [&] (auto& work) { stage.process (work, blockSize, settings); });
      } },
    { "saturator",
      []
      {
          Saturator stage;
          stage.prepare (rate, blockSize);
          return renderStage (1, [&] (auto& work) { stage.process (work, blockSize, { 12.0f, 30.0f, 80.0f }); });
      } },
    { "smash",
      []
      {
          Smash stage;
          stage.prepare (rate, blockSize);
          return renderStage (1, [&] (auto& work) { stage.process (work, blockSize, {}); });
      } },
    { "cutoff",
      []
      {
          CutoffFilter stage;
          stage.prepare (rate, blockSize);
          return renderStage (1, [&] (auto& work) { stage.process (work, blockSize, { 60.0f }); });
      } },
    { "cutoff-open",
      []
      {
          CutoffFilter stage;
          stage.prepare (rate, blockSize);
          return renderStage (1, [&] (auto& work) { stage.process (work, blockSize, { 100.0f }); });
      } },
    { "preamp",
      []
      {
          Preamp stage;
          stage.prepare (rate, blockSize);
          return renderStage (1, [&] (auto& work) { stage.process (work, blockSize, { 50.0f }); });
      } },
};

/** Sixteen-voice phrase, every stage on, 48 kHz in 512-frame blocks; every event sits on a
    block's first frame, so it does not depend on how events inside a block are timed. */
juce::AudioBuffer<float> renderPhrase()
{
    auto processor = testhelpers::makePreparedProcessor (rate, blockSize);
    for (auto* id : ParamIDs::stagePowers)
        testhelpers::setParameter (*processor, id, 1.0f);
    for (auto* id : { ParamIDs::allFx, ParamIDs::infLoop })
        testhelpers::setParameter (*processor, id, 1.0f);
    testhelpers::setParameter (*processor, ParamIDs::mono, 0.0f);
    testhelpers::setParameter (*processor, ParamIDs::sustain, 80.0f);
    testhelpers::setParameter (*processor, ParamIDs::release, 150.0f);

    return testhelpers::render (*processor,
                                phraseBlocks,
                                blockSize,
                                [] (int block, juce::MidiBuffer& midi)
                                {
                                    auto on = [&midi] (int note, int velocity)
                                    { midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0); };
                                    auto off = [&midi] (int note)
                                    { midi.addEvent (juce::MidiMessage::noteOff (1, note), 0); };

                                    switch (block)
                                    {
                                        case 0:
                                            for (int v = 0; v < 12; ++v)
                                                on (40 + v * 2, 60 + v * 5);
                                            break;
                                        case 8:
                                            on (66, 90);
                                            on (69, 100);
                                            on (73, 110);
                                            on (76, 127);
                                            break;
                                        case 14:
                                            midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 0);
                                            break;
                                        case 20:
                                            off (40);
                                            off (42);
                                            off (44);
                                            on (79, 100);
                                            break;
                                        case 28:
                                            midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 0);
                                            break;
                                        case 34:
                                            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
                                            break;
                                        default:
                                            break;
                                    }
                                });
}
} // namespace

TEST (ReferenceRender, EachStageSoundsAsBefore)
{
    for (const auto& stageCase : stageCases)
        checkAgainstReference (stageCase.name, stageCase.render());
}

TEST (ReferenceRender, APhraseThroughTheWholeInstrumentSoundsAsBefore)
{
    checkAgainstReference ("phrase", renderPhrase());
}
