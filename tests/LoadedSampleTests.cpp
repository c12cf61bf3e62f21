/*
 * Installs records of a constant level into a processor's sample store and checks what becomes
 * visible and who keeps the old record alive. Weak pointers watch the lifetimes without prolonging
 * them. One test does this while a second thread renders blocks without pause, the others on a
 * single thread.
 */
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
std::shared_ptr<LoadedSample> constantRecord (float level, int length = 4800)
{
    auto sample = std::make_shared<LoadedSample>();
    // One frame longer than the sound: at the default length that is 4801 frames, of which the
    // fill covers 0 to 4799. The clear that follows is needed because setSize leaves new memory
    // unset, and it keeps the last frame at zero.
    sample->buffer.setSize (2, length + 1);
    sample->buffer.clear();
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (sample->buffer.getWritePointer (channel), level, length);
    sample->semitoneOffset = 12;
    sample->name = "level " + juce::String (level);
    return sample;
}
} // namespace

TEST (LoadedSample, InstallNumbersTheRecordAndPublishesWhatTheEditorReads)
{
    auto processor = testhelpers::makePreparedProcessor();
    // Counted from here, so the test doesn't depend on installs made while the processor was
    // prepared.
    const int before = partsOf (*processor).sampleStore.sampleGeneration.load();

    partsOf (*processor).sampleStore.installSample (constantRecord (0.5f), false);

    const auto current = partsOf (*processor).sampleStore.getLoadedSample();
    EXPECT_EQ (current->generation, before + 1);
    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration.load(), before + 1);
    EXPECT_EQ (partsOf (*processor).sampleStore.semitoneOffset.load(), 12);
    EXPECT_EQ (partsOf (*processor).sampleStore.getSampleName(), "level 0.5");
}

// The audio thread only borrows the record under the lock, so whoever replaces a record frees
// it, there and then, however busy the audio thread is.
TEST (LoadedSample, AReplacedRecordIsFreedByTheInstallNeverByTheAudioThread)
{
    auto processor = testhelpers::makePreparedProcessor (48000.0, 256);
    testhelpers::setParameter (*processor, ParamIDs::infLoop, 1.0f);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> out (2, 256);
            juce::MidiBuffer midi;
            // One note-on per block, its key cycling through 40 to 79, so new notes keep starting
            // while records are swapped.
            for (int b = 0; ! stop.load(); ++b)
            {
                midi.clear();
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + b % 40, (juce::uint8) 100), 0);
                processor->processBlock (out, midi);
                ++blocks;
            }
        });

    // However loaded the machine, the installs begin once the audio thread is playing.
    while (blocks.load() == 0)
        std::this_thread::yield();

    std::weak_ptr<const LoadedSample> previous;
    int freedAtOnce = 0;
    for (int i = 0; i < 200; ++i)
    {
        auto next = constantRecord (0.1f + 0.001f * (float) i);
        // Taken before the move, which leaves next empty. A shared pointer here would itself keep
        // the record alive and spoil the check.
        const std::weak_ptr<const LoadedSample> installed = next;
        partsOf (*processor).sampleStore.installSample (std::move (next), true);

        // The first round is skipped because an empty weak pointer also counts as expired. That
        // leaves 199 replacements out of 200 installs.
        if (i > 0 && previous.expired())
            ++freedAtOnce;

        previous = installed;
        if (i % 20 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // Must come before the join, or the audio loop would never end. The checks wait until after
    // it, when no thread is left running.
    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (freedAtOnce, 199);
    EXPECT_FALSE (previous.expired()) << "the current record stays with the processor";
}

// What a state save relies on to encode the sample without the lock: the record it took stays
// whole while an install replaces it.
TEST (LoadedSample, AReferenceTakenBeforeAnInstallKeepsTheOldSample)
{
    auto processor = testhelpers::makePreparedProcessor();
    partsOf (*processor).sampleStore.installSample (constantRecord (0.25f), false);

    // This copy of the pointer is the owner that outlasts the install, while watch only observes.
    const auto held = partsOf (*processor).sampleStore.getLoadedSample();
    const std::weak_ptr<const LoadedSample> watch = held;
    partsOf (*processor).sampleStore.installSample (constantRecord (0.75f), false);

    EXPECT_FALSE (watch.expired());
    EXPECT_EQ (held->name, "level 0.25");
    EXPECT_EQ (partsOf (*processor).sampleStore.getSampleName(), "level 0.75");
}
