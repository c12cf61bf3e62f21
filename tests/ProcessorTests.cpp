/*
 * Exercises the processor as a host does: what it reports about itself, which layouts it takes,
 * how it reads the tempo, and what its blocks produce. The tests render through the public
 * processBlock or a helper and then look inside through partsOf and a probe. The polyphony test
 * sets voices by hand and follows the gain over known stretches of time, so its steps build on
 * each other. The allocation test depends on the thread-local counter, whose own behaviour is
 * checked at the end.
 */
#include "PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using testhelpers::makePreparedProcessor;

//==============================================================================
namespace
{
using testhelpers::constantStereo;
} // namespace

TEST (OutputStage, HostChannelsGetLeftThenRepeatedRight)
{
    auto work = constantStereo (0.25f, -0.75f, 16);

    juce::AudioBuffer<float> mono (1, 16);
    KettlewaxProcessorProbe::copyToHostChannels (work, mono, 16);
    // The left channel alone, not a mix: the average of the two would be -0.25.
    EXPECT_EQ (mono.getSample (0, 5), 0.25f);

    juce::AudioBuffer<float> surround (4, 16);
    KettlewaxProcessorProbe::copyToHostChannels (work, surround, 16);
    EXPECT_EQ (surround.getSample (0, 5), 0.25f);
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ (surround.getSample (c, 5), -0.75f);
}

//==============================================================================
TEST (Processor, IdentityAndPrograms)
{
    KettlewaxAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Kettlewax");
    EXPECT_EQ (processor.getTailLengthSeconds(), 4.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "default") << "the built-in tone's name before any preset";
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // Setting up the defaults during construction must not count as a change by the user.
    EXPECT_FALSE (partsOf (processor).handOff.presetModified.load());
}

TEST (Processor, TheOneProgramIsNamedAfterTheSound)
{
    KettlewaxAudioProcessor processor;
    partsOf (processor).hostState.setPresetName ("Bass - Round Sub");
    EXPECT_EQ (processor.getProgramName (0), "Bass - Round Sub");

    // Hosts cannot rename or switch it: presets are the instrument's own business.
    processor.changeProgramName (0, "Renamed");
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getProgramName (0), "Bass - Round Sub");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // An index past the single program gives an empty name instead of repeating the name of
    // program 0.
    EXPECT_EQ (processor.getProgramName (1), "");

    // Back to the initial name first, because a preset's name takes precedence and would hide that
    // of the sample.
    partsOf (processor).hostState.setPresetName (KettlewaxAudioProcessor::initialPresetName);
    auto dropped = std::make_shared<LoadedSample>();
    dropped->name = "Dropped Kick";
    // The pointer is moved into the store, so dropped must not be used after this line.
    partsOf (processor).sampleStore.installSample (std::move (dropped), false);
    EXPECT_EQ (processor.getProgramName (0), "Dropped Kick") << "no preset yet: the sample's name";
}

TEST (Processor, AcceptsMonoAndStereoOutputOnly)
{
    KettlewaxAudioProcessor processor;
    struct Case
    {
        juce::AudioChannelSet set;
        bool accepted;
    };
    const Case cases[] = {
        { juce::AudioChannelSet::mono(), true },           { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::create5point1(), false }, { juce::AudioChannelSet::quadraphonic(), false },
        { juce::AudioChannelSet::disabled(), false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.set.getDescription());
        // A fresh layout per case, with one output bus and no input, as an instrument has.
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.set);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted);
    }
}

TEST (Processor, TempoFromTheHostIsClamped)
{
    struct Case
    {
        const char* what;
        juce::Optional<double> reported;
        double expected;
    };
    // Values that are not finite take the default of 120 and are not clamped to the nearest limit:
    // infinity gives 120, while 500 gives 300.
    const Case cases[] = {
        { "missing", {}, 120.0 },
        { "infinite", std::numeric_limits<double>::infinity(), 120.0 },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), 120.0 },
        { "zero", 0.0, 20.0 },
        { "too fast", 500.0, 300.0 },
        { "ordinary", 133.0, 133.0 },
    };

    KettlewaxAudioProcessor processor;
    EXPECT_EQ (partsOf (processor).hostTempo(), 120.0) << "no play head at all";

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testhelpers::FixedTempoPlayHead playHead;
        playHead.bpm = c.reported;
        processor.setPlayHead (&playHead);
        EXPECT_EQ (partsOf (processor).hostTempo(), c.expected);
        // The play head lives for one turn of the loop, so the processor has to let go of it
        // before it is destroyed.
        processor.setPlayHead (nullptr);
    }
}

TEST (Processor, SilentWithoutNotesAndFinite)
{
    auto processor = makePreparedProcessor();
    auto out = testhelpers::render (*processor, 20, 512);
    EXPECT_LE (out.getMagnitude (0, out.getNumSamples()), 1.0e-6f);
    // The meter holds the peak of the last block alone, which starts at sample 512 * 19 = 9728.
    EXPECT_EQ (partsOf (*processor).handOff.outputLevelLeft.load(), out.getMagnitude (0, 512 * 19, 512));
}

TEST (Processor, PolyphonyGainFollowsHeldVoiceCount)
{
    const double rate = 48000.0;
    auto processor = makePreparedProcessor (rate, 480);

    // Sets up the voices directly, without MIDI. It overwrites all of them, so a later call also
    // clears whatever was set by hand in between.
    auto holdVoices = [&] (int count)
    {
        for (int v = 0; v < KettlewaxAudioProcessor::numVoices; ++v)
        {
            partsOf (*processor).voiceEngine.voices[(size_t) v].active = v < count;
            partsOf (*processor).voiceEngine.voices[(size_t) v].note = v < count ? 60 + v : -1;
            partsOf (*processor).voiceEngine.voices[(size_t) v].envelope.noteOn();
        }
    };

    // Fade-out copies (note -1) do not count.
    holdVoices (1);
    // Were this voice counted, the gain would head for 1 / sqrt (2), about 0.707, and leave 1.
    partsOf (*processor).voiceEngine.voices[5].active = true;
    partsOf (*processor).voiceEngine.voices[5].note = -1;
    testhelpers::render (*processor, 10, 480);
    EXPECT_NEAR (partsOf (*processor).voiceEngine.polyphonyGain, 1.0f, 1.0e-6f);

    holdVoices (4);
    testhelpers::render (*processor, 1, 480); // 10 ms: one falling time constant
    // From 1 toward 1 / sqrt (4) = 0.5, with e^-1 of the distance left after one time constant:
    // about 0.684.
    EXPECT_NEAR (partsOf (*processor).voiceEngine.polyphonyGain, 0.5f + 0.5f * std::exp (-1.0f), 2.0e-3f);
    // Another 200 ms, twenty time constants, so the next step starts from a settled 0.5.
    testhelpers::render (*processor, 20, 480);
    EXPECT_NEAR (partsOf (*processor).voiceEngine.polyphonyGain, 0.5f, 1.0e-4f);

    holdVoices (1);
    testhelpers::render (*processor, 15, 480); // 150 ms: one rising time constant
    // Rising is fifteen times slower than falling: after 150 ms the gain is about 0.816.
    EXPECT_NEAR (partsOf (*processor).voiceEngine.polyphonyGain, 1.0f - 0.5f * std::exp (-1.0f), 2.0e-3f);
}

TEST (Processor, SteadyStateBlocksDoNotAllocate)
{
    auto processor = makePreparedProcessor (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // Room for the events is reserved up front, and clear() keeps it, so the test's own MIDI does
    // not show up in the count.
    midi.ensureSize (256);

    auto runBlock = [&] (int blockIndex)
    {
        midi.clear();
        if (blockIndex % 8 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + blockIndex % 12, (juce::uint8) 100), 17);
        // Releases the note begun four blocks earlier by computing the same number again: block 56
        // starts note 68 and block 60 ends it.
        if (blockIndex % 8 == 4)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (blockIndex - 4) % 12), 300);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + blockIndex), 100);
        processor->processBlock (block, midi);
    };

    // Warm-up: whatever is allocated once, on first use, is done before counting starts. The
    // numbering then runs on from 50, so the note held since block 48 is still released in block
    // 52.
    for (int b = 0; b < 50; ++b)
        runBlock (b);

    ScopedAllocationCounter counter;
    for (int b = 50; b < 200; ++b)
        runBlock (b);
    EXPECT_EQ (counter.count(), 0);
}

TEST (Processor, LongerHostBlockThanPreparedStillWorks)
{
    auto processor = makePreparedProcessor (48000.0, 64);
    auto out = testhelpers::render (*processor, 3, 1024);
    EXPECT_EQ (out.getNumSamples(), 3072);
    // The work buffer has grown from the prepared 64 samples to the size of the host's block.
    EXPECT_EQ (partsOf (*processor).workBuffer.getNumSamples(), 1024);
}

TEST (AllocationCounter, SeesAllocationsOfThisThreadOnly)
{
    ScopedAllocationCounter counter;
    auto owned = std::make_unique<int> (3);
    juce::String text ("long enough to need the heap, surely more than a few bytes");
    EXPECT_GE (counter.count(), 2);

    // What never passes through operator new: JUCE's containers and C code allocate with malloc.
    auto before = counter.count();
    juce::Array<int> grown;
    // An empty juce::Array owns no memory; adding the first element is what allocates.
    grown.add (1);
    void* volatile plain = std::malloc (100); // volatile, or the compiler drops the pair
    std::free (plain);
    void* volatile cleared = std::calloc (4, 100);
    std::free (cleared);
    EXPECT_GE (counter.count() - before, 3);

    // The counter keeps running, so a new starting point is taken before the other thread is
    // created.
    before = counter.count();
    std::thread other (
        []
        {
            // A thousand allocations against an allowance of two leave no doubt if another
            // thread's were counted.
            for (int i = 0; i < 1000; ++i)
            {
                auto p = std::make_unique<double> (1.0);
                juce::ignoreUnused (p);
            }
        });
    other.join();
    EXPECT_LE (counter.count() - before, 2) << "only the thread's own bookkeeping may count";
}
