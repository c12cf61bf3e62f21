#include "state/StateDecoding.h"
#include "state/StateTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// A host's whole day in a few seconds: the audio callback runs on its own thread with note
// storms, pitch bend, preset controllers and program changes, while this thread (the message
// thread) loads samples, loads and steps presets, saves states and restores them, and a third
// thread automates every parameter. The audio thread must not allocate, must not wait on
// sampleLock for more than the other holders' pointer swaps, and must put out only finite,
// bounded samples; every saved state must restore.
//
// Under the thread sanitizer this is also the race detector's workload.

namespace
{
constexpr double rate = 48000.0;
constexpr int maxBlock = 2048;
constexpr double audioSeconds = 6.0;

// A holder of sampleLock other than the audio thread does a pointer swap and a restart of
// sixteen voices: a few microseconds of processor time, some 15 in a sanitizer build. Work that
// grows with a sample's length must never happen there: copying the 30 s stereo sample alone
// takes over 800 microseconds in an optimised build.
constexpr double otherHoldBoundSeconds = 200.0e-6;

// The audio thread's wall-clock wait also includes being scheduled again, and on a loaded
// two-core machine a preempted holder can take a whole scheduler period to come back.
constexpr double audioWaitBoundSeconds = 0.1;

struct AudioThreadReport
{
    std::int64_t allocations = 0;
    std::int64_t badSamples = 0;
    std::int64_t blocks = 0;
    float peak = 0.0f;
};

/** Plays audioSeconds of blocks, and on until the message side has been through each of its
    roles (mayStop), however slowly a sanitizer build and a loaded machine let it go; never
    more than ten times as long. */
void renderAudio (KettlewaxAudioProcessor& processor, AudioThreadReport& report, const std::atomic<bool>& mayStop)
{
    juce::ScopedNoDenormals noDenormals;
    juce::Random random (17);
    juce::AudioBuffer<float> block (2, maxBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);

    std::int64_t rendered = 0;
    const auto total = (std::int64_t) (audioSeconds * rate);

    while (rendered < total || (! mayStop.load() && rendered < 10 * total))
    {
        const int n = 1 + random.nextInt (random.nextBool() ? 64 : maxBlock);
        midi.clear();

        for (int e = random.nextInt (24); --e >= 0;)
        {
            const int note = 24 + random.nextInt (80);
            const int at = random.nextInt (n);
            if (random.nextBool())
                midi.addEvent (
                    juce::MidiMessage::noteOn (1 + random.nextInt (16), note, (juce::uint8) (1 + random.nextInt (127))),
                    at);
            else
                midi.addEvent (juce::MidiMessage::noteOff (1, note), at);
        }

        midi.addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), random.nextInt (n));

        if (report.blocks % 97 == 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), random.nextInt (n));

        // Preset requests now and then: both stepping controllers, a bank and a program.
        if (report.blocks % 151 == 0)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1, random.nextBool() ? 116 : 117, 127), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, 0), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, 0), 0);
            midi.addEvent (juce::MidiMessage::programChange (1, random.nextInt (6)), 0);
        }

        {
            ScopedAllocationCounter counter;
            processor.processBlock (block, midi);
            report.allocations += counter.count();
        }

        for (int channel = 0; channel < 2; ++channel)
        {
            const float* data = block.getReadPointer (channel);
            for (int i = 0; i < n; ++i)
            {
                if (! std::isfinite (data[i]) || std::abs (data[i]) > 1.0f)
                    ++report.badSamples;
                else
                    report.peak = juce::jmax (report.peak, std::abs (data[i]));
            }
        }

        rendered += n;
        ++report.blocks;

        // A host's callback leaves the rest of the period to everybody else.
        std::this_thread::sleep_for (std::chrono::microseconds ((int) (n / rate * 0.25e6)));
    }
}

/** Every parameter in turn to its minimum, its maximum or somewhere between, as host
    automation would. */
void automate (KettlewaxAudioProcessor& processor, const std::atomic<bool>& stop, std::atomic<int>& moves)
{
    juce::Random random (23);
    const auto& parameters = processor.getParameters();

    while (! stop.load())
    {
        for (auto* parameter : parameters)
        {
            const int choice = random.nextInt (3);
            const float value = choice == 0 ? 0.0f : choice == 1 ? 1.0f : random.nextFloat();
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value);
            parameter->endChangeGesture();
            ++moves;
        }

        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
}

/** Restores a saved state into a second instance and checks that it took: every parameter of
    the state, its preset name and, when it carries one, its sample. */
void expectRestores (KettlewaxAudioProcessor& checker, const juce::MemoryBlock& blob)
{
    auto xml = statetest::stateXml (blob);
    ASSERT_NE (xml, nullptr) << "a saved state must be readable";

    const int generation = partsOf (checker).sampleStore.sampleGeneration.load();
    checker.setStateInformation (blob.getData(), (int) blob.getSize());

    int parametersSeen = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = child->getStringAttribute ("id");
        const auto expected = (float) child->getDoubleAttribute ("value");
        const float restored = partsOf (checker).parameterValues.get (id.toRawUTF8());
        EXPECT_NEAR (restored, expected, 1.0e-3f * juce::jmax (1.0f, std::abs (expected))) << id;
        ++parametersSeen;
    }
    EXPECT_EQ (parametersSeen, (int) parameterTable().size());
    EXPECT_EQ (partsOf (checker).hostState.getPresetName(), xml->getStringAttribute ("presetName"));

    if (xml->hasAttribute ("sampleDataEnc"))
    {
        EXPECT_EQ (partsOf (checker).sampleStore.sampleGeneration.load(), generation + 1)
            << "the embedded sample is installed";
        EXPECT_EQ (partsOf (checker).sampleStore.getSampleName(), xml->getStringAttribute ("sampleDataName"));
    }
}
} // namespace

TEST (Soak, AudioThreadStaysRealTimeWhileTheMessageSideWorks)
{
    statetest::RedirectedFolders folders;

    // Samples of every shape, among them the longest that is still embedded in a state.
    const auto samples = folders.scratch().getChildFile ("samples");
    juce::Array<juce::File> files;
    struct Shape
    {
        const char* name;
        int channels;
        double seconds, sampleRate, hz;
    };
    for (auto& shape : { Shape { "short mono", 1, 0.4, 44100.0, 330.0 },
                         Shape { "stereo pad", 2, 3.0, 48000.0, 110.0 },
                         Shape { "long stereo", 2, 30.0, 48000.0, 220.0 },
                         Shape { "high rate", 2, 1.0, 96000.0, 440.0 } })
    {
        const auto file = samples.getChildFile (juce::String (shape.name) + ".wav");
        ASSERT_TRUE (statetest::writeWav (file,
                                          statetest::makeSignal (shape.channels,
                                                                 (int) (shape.seconds * shape.sampleRate),
                                                                 shape.sampleRate,
                                                                 shape.hz),
                                          shape.sampleRate));
        files.add (file);
    }

    // Presets for the program changes and steps to land on, some naming a sample.
    for (int i = 0; i < 6; ++i)
    {
        const auto sample =
            i % 2 == 0 ? juce::String() : " samplePath=\"" + files[i % files.size()].getFullPathName() + "\"";
        statetest::writePreset (folders.userPresets().getChildFile ("Soak " + juce::String (i) + ".ktwx"),
                                5.0f + (float) i,
                                sample);
    }

    auto processor = testhelpers::makePreparedProcessor (rate, maxBlock);
    auto checker = testhelpers::makePreparedProcessor (rate, maxBlock);
    testhelpers::setParameter (*processor, ParamIDs::release, 300.0f);
    partsOf (*processor).sampleStore.resetSampleLockTimes();

    AudioThreadReport report;
    std::atomic<bool> audioDone { false }, everyRoleRan { false }, stopAutomation { false };
    std::atomic<int> automationMoves { 0 };

    std::thread audio (
        [&]
        {
            renderAudio (*processor, report, everyRoleRan);
            audioDone = true;
        });
    std::thread automation ([&] { automate (*processor, stopAutomation, automationMoves); });

    juce::Random random (5);
    int loads = 0, presetLoads = 0, saves = 0, restores = 0;
    juce::MemoryBlock lastSave;

    for (int step = 0; ! audioDone.load(); ++step)
    {
        switch (step % 6)
        {
            case 0:
                partsOf (*processor).sampleStore.loadSampleFromFile (files[random.nextInt (files.size())]);
                ++loads;
                break;

            case 1:
                presetLoads += partsOf (*processor).presetLibrary.loadPresetAt (random.nextInt (6), +1) ? 1 : 0;
                break;

            case 2:
                presetLoads += partsOf (*processor).presetLibrary.stepPreset (random.nextBool() ? 1 : -1) ? 1 : 0;
                break;

            case 3:
            case 4:
                lastSave.reset();
                processor->getStateInformation (lastSave);
                ++saves;
                expectRestores (*checker, lastSave);
                break;

            case 5:
                // A host's undo: the live instance goes back to a state it saved.
                if (! lastSave.isEmpty())
                {
                    processor->setStateInformation (lastSave.getData(), (int) lastSave.getSize());
                    ++restores;
                }
                break;

            default:
                break;
        }

        testhelpers::pumpMessages (2); // the preset requests from MIDI are served here

        if (step % 6 == 5)
            everyRoleRan = true;
    }

    stopAutomation = true;
    audio.join();
    automation.join();

    const auto times = partsOf (*processor).sampleStore.getSampleLockTimes();
    RecordProperty ("longestAudioWaitMicroseconds", (int) (times.longestAudioWaitSeconds * 1.0e6));
    RecordProperty ("longestOtherHoldMicroseconds", (int) (times.longestOtherHoldSeconds * 1.0e6));

    EXPECT_EQ (report.allocations, 0) << "the audio thread allocated";
    EXPECT_EQ (report.badSamples, 0) << "non-finite or unbounded output";
    EXPECT_GT (report.peak, 0.0f) << "the notes were heard";
    EXPECT_LT (times.longestOtherHoldSeconds, otherHoldBoundSeconds);
    EXPECT_LT (times.longestAudioWaitSeconds, audioWaitBoundSeconds) << times.audioWaits << " waits";

    // The roles really ran, side by side.
    EXPECT_GT (report.blocks, 100);
    EXPECT_GT (loads, 0);
    EXPECT_GT (presetLoads, 0);
    EXPECT_GT (saves, 0);
    EXPECT_GT (restores, 0);
    EXPECT_GT (automationMoves.load(), (int) parameterTable().size());
}
