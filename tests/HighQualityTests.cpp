#include "support/AllocationCounter.h"
#include "support/StaggeredNotes.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

// The band-limited read as the whole instrument plays it: the same sound at every block size,
// nothing allocated on the audio thread, and a sound of its own beside the linear read.
namespace
{
void setQuality (KettlewaxAudioProcessor& processor, dsp::ReadQuality quality)
{
    partsOf (processor).sampleStore.setReadQuality (quality);
}

juce::AudioBuffer<float> renderHigh (double rate,
                                     int blockSize,
                                     bool effectsOn,
                                     dsp::ReadQuality quality = dsp::ReadQuality::high,
                                     bool wideVectors = VoiceEngine::wideVectorsAvailable())
{
    KettlewaxAudioProcessor processor;
    partsOf (processor).voiceEngine.wideVectors = wideVectors;
    staggered::configure (processor, effectsOn);
    setQuality (processor, quality);
    return staggered::render (processor, rate, blockSize, 1.2);
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

TEST (HighQuality, StaggeredNotesAreTheSameAtEveryBlockSize)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        for (const bool effectsOn : { false, true })
        {
            const auto reference = renderHigh (rate, 64, effectsOn);
            const auto screen = staggered::screen (reference);
            ASSERT_EQ (screen.nonFinite, 0);
            EXPECT_GT (screen.peak, 0.1f) << rate << ": the notes must sound";
            EXPECT_LE (screen.peak, 0.98f) << rate;

            for (const int blockSize : { 1, 7, 333, 4096 })
            {
                const auto out = renderHigh (rate, blockSize, effectsOn);
                if (effectsOn)
                    EXPECT_LE (staggered::worstDifferenceDb (out, reference), -80.0)
                        << rate << " Hz, blocks of " << blockSize;
                else
                    EXPECT_TRUE (sameSamples (out, reference)) << rate << " Hz, blocks of " << blockSize;
            }

            EXPECT_TRUE (sameSamples (renderHigh (rate, 512, effectsOn), renderHigh (rate, 512, effectsOn)))
                << "identical renders, identical samples";
        }
    }
}

TEST (HighQuality, TheWideVectorsGiveTheSameFloats)
{
    if (! VoiceEngine::wideVectorsAvailable())
        GTEST_SKIP() << "this processor has no AVX2: only the baseline read runs here";
    for (const double rate : { 44100.0, 96000.0 })
        EXPECT_TRUE (sameSamples (renderHigh (rate, 256, false, dsp::ReadQuality::high, true),
                                  renderHigh (rate, 256, false, dsp::ReadQuality::high, false)))
            << rate;
}

TEST (HighQuality, SoundsLikeTheLinearReadButIsItsOwn)
{
    const auto high = renderHigh (48000.0, 512, false);
    const auto linear = renderHigh (48000.0, 512, false, dsp::ReadQuality::linear);
    EXPECT_FALSE (sameSamples (high, linear));

    // The built-in tone is dull: the two reads differ only in the faint top, once High's bus
    // filter's delay is taken off.
    constexpr int latency = dsp::TwiceRateBus::latencyFrames;
    const int length = high.getNumSamples() - latency;
    juce::AudioBuffer<float> aligned (2, length), linearPart (2, length);
    for (int c = 0; c < 2; ++c)
    {
        aligned.copyFrom (c, 0, high, c, latency, length);
        linearPart.copyFrom (c, 0, linear, c, 0, length);
    }
    EXPECT_LE (staggered::worstDifferenceDb (aligned, linearPart), -30.0);
}

TEST (HighQuality, TheAudioThreadAllocatesNothing)
{
    auto processor = testhelpers::makePreparedProcessor();
    staggered::configure (*processor, true);
    setQuality (*processor, dsp::ReadQuality::high);
    processor->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int k = 0; k < 16; ++k)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * k, (juce::uint8) 100), k * 7);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 200);

    // Counted around the blocks alone: the switches are the message thread's, and the switch
    // back to High finds the copies already made.
    std::int64_t allocations = 0;
    for (int block = 0; block < 50; ++block)
    {
        buffer.clear();
        {
            const ScopedAllocationCounter counter;
            processor->processBlock (buffer, midi);
            allocations += counter.count();
        }
        midi.clear();
        if (block == 20)
            partsOf (*processor).sampleStore.setReadQuality (dsp::ReadQuality::linear);
        if (block == 30)
            partsOf (*processor).sampleStore.setReadQuality (dsp::ReadQuality::high);
    }
    EXPECT_EQ (allocations, 0);
}

TEST (HighQuality, SwitchingToHighMidPlayKeepsTheNotesAndSoundsHighOnceTheCopiesAreIn)
{
    constexpr double rate = 48000.0, seconds = 1.2;
    constexpr int blockSize = 256;
    const int switchAt = 96 * blockSize; // half a second in, with notes held

    // The sample came in while Linear: it has no copies, and a Linear sound never pays for them.
    KettlewaxAudioProcessor switched;
    staggered::configure (switched, false);
    ASSERT_FALSE (partsOf (switched).sampleStore.getLoadedSample()->high.isBuilt());

    std::int64_t switchAllocations = 0;
    int generationBefore = 0;
    const auto out = staggered::render (switched,
                                        rate,
                                        blockSize,
                                        seconds,
                                        [&] (KettlewaxAudioProcessor& p, int start)
                                        {
                                            if (start != switchAt)
                                                return;
                                            generationBefore = partsOf (p).sampleStore.sampleGeneration.load();
                                            const ScopedAllocationCounter counter;
                                            partsOf (p).sampleStore.setReadQuality (dsp::ReadQuality::high);
                                            switchAllocations = counter.count();
                                        });

    EXPECT_TRUE (partsOf (switched).sampleStore.getLoadedSample()->high.isBuilt());
    EXPECT_EQ (partsOf (switched).sampleStore.sampleGeneration.load(), generationBefore)
        << "the same sound, with its copies";
    EXPECT_GT (switchAllocations, 0) << "the copies are made on the switching thread";

    const auto linear = renderHigh (rate, blockSize, false, dsp::ReadQuality::linear);
    const auto high = renderHigh (rate, blockSize, false);

    auto part = [] (const juce::AudioBuffer<float>& b, int from, int to)
    {
        juce::AudioBuffer<float> copy (2, to - from);
        for (int c = 0; c < 2; ++c)
            copy.copyFrom (c, 0, b, c, from, to - from);
        return copy;
    };
    const int total = out.getNumSamples();

    // Before the switch it is the linear read; after it, the High one, the held notes carrying on
    // where they were (a restart would start them again from their attacks). The High bus starts
    // from silence, so its filter's delay leaves a gap of latencyFrames at the switch, which the
    // output limiter takes a moment to forget.
    const int filled = switchAt + (int) (0.2 * rate);
    EXPECT_TRUE (sameSamples (part (out, 0, switchAt), part (linear, 0, switchAt)));
    EXPECT_LE (staggered::worstDifferenceDb (part (out, filled, total), part (high, filled, total)), -100.0);
    EXPECT_FALSE (sameSamples (part (out, switchAt, total), part (linear, switchAt, total)));
}

TEST (HighQuality, SwitchingOnTheAudioThreadsSideAllocatesNothing)
{
    // Blocks rendered around a switch made between them, counted on the rendering thread only.
    auto processor = testhelpers::makePreparedProcessor();
    staggered::configure (*processor, false);
    processor->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int k = 0; k < 16; ++k)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * k, (juce::uint8) 100), k * 7);

    std::int64_t allocations = 0;
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        {
            const ScopedAllocationCounter counter;
            processor->processBlock (buffer, midi);
            allocations += counter.count();
        }
        midi.clear();
        if (block == 10)
        {
            std::thread messageThread ([&]
                                       { partsOf (*processor).sampleStore.setReadQuality (dsp::ReadQuality::high); });
            messageThread.join();
        }
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (partsOf (*processor).sampleStore.getLoadedSample()->high.isBuilt());
}

// The High voices come through the bus filter's delay (SoundsLikeTheLinearReadButIsItsOwn lines
// the two reads up by it), and the host is told it, from the menu's switch or a host state.
TEST (HighQuality, TheHostIsToldTheBusFiltersDelay)
{
    KettlewaxAudioProcessor processor;
    EXPECT_EQ (processor.getLatencySamples(), 0);

    partsOf (processor).sampleStore.setReadQuality (dsp::ReadQuality::high);
    EXPECT_EQ (processor.getLatencySamples(), dsp::TwiceRateBus::latencyFrames);

    juce::MemoryBlock highState;
    processor.getStateInformation (highState);
    partsOf (processor).sampleStore.setReadQuality (dsp::ReadQuality::linear);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    KettlewaxAudioProcessor restored;
    restored.setStateInformation (highState.getData(), (int) highState.getSize());
    EXPECT_EQ (restored.getLatencySamples(), dsp::TwiceRateBus::latencyFrames);
}

// One voice gliding up and back down through every copy it reaches, from the doubled one to the
// second octave copy, and so through every change of copy, kernel and count of reads: a low sine
// that the linear read plays almost exactly, which the High read must play alike. A wrong copy,
// gain or position at a change, or one made at once (which the bus's filter rings at), would
// stand out far above the two reads' small differences, about -100 dB.
TEST (HighQuality, AGlideThroughEveryCopyPlaysTheSameToneAsTheLinearRead)
{
    constexpr double rate = 48000.0;
    constexpr int length = 96000, loopStart = 24000, loopLength = 4800, blockSize = 256;
    constexpr double cyclesPerSample = 10.0 / loopLength; // 100 Hz, whole cycles in the loop

    auto render = [&] (dsp::ReadQuality quality)
    {
        KettlewaxAudioProcessor processor;
        staggered::configure (processor, false);
        auto set = [&processor] (const char* id, float plainValue)
        {
            auto* parameter = partsOf (processor).parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        };
        set (ParamIDs::mono, 1.0f);
        set (ParamIDs::glide, 400.0f);
        set (ParamIDs::infLoop, 1.0f);
        set (ParamIDs::sustain, 100.0f);

        auto record = std::make_shared<LoadedSample>();
        record->buffer.setSize (2, length + 1);
        record->buffer.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                record->buffer.setSample (
                    c,
                    i,
                    0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * cyclesPerSample * i));
        record->loop.setSize (2, loopLength + 1);
        for (int c = 0; c < 2; ++c)
            record->loop.copyFrom (c, 0, record->buffer, c, loopStart, loopLength + 1);
        record->loopStart = loopStart;
        record->loopLength = loopLength;
        record->sourceSampleRate = rate;
        record->semitoneOffset = 0;
        partsOf (processor).sampleStore.installSample (std::move (record), false);
        setQuality (processor, quality);

        processor.setPlayConfigDetails (0, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        const int total = (int) (1.6 * rate);
        juce::AudioBuffer<float> out (2, total), block (2, blockSize);
        const std::pair<int, int> notes[] { { 0, 24 }, { (int) (0.3 * rate), 108 }, { (int) (0.9 * rate), 24 } };
        for (int start = 0; start < total; start += blockSize)
        {
            juce::MidiBuffer midi;
            for (const auto& [at, key] : notes)
                if (at >= start && at < start + blockSize)
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), at - start);
            block.clear();
            processor.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, block, c, 0, juce::jmin (blockSize, total - start));
        }
        return out;
    };

    const auto high = render (dsp::ReadQuality::high);
    const auto linear = render (dsp::ReadQuality::linear);

    // Each note's first 50 ms aside: a note starts the sample at once, and the bus's filter
    // smooths that edge both ways in time where the linear read leaves it sharp.
    constexpr int latency = dsp::TwiceRateBus::latencyFrames;
    const int settle = (int) (0.05 * rate);
    double worst = -400.0;
    for (const auto& [from, to] :
         { std::pair<int, int> { settle, (int) (0.9 * rate) },
           std::pair<int, int> { (int) (0.9 * rate) + settle, high.getNumSamples() - latency } })
    {
        juce::AudioBuffer<float> aligned (2, to - from), linearPart (2, to - from);
        for (int c = 0; c < 2; ++c)
        {
            aligned.copyFrom (c, 0, high, c, from + latency, to - from);
            linearPart.copyFrom (c, 0, linear, c, from, to - from);
        }
        EXPECT_GT (linearPart.getMagnitude (0, to - from), 0.1f) << "the voice sounds throughout";
        worst = std::max (worst, staggered::worstDifferenceDb (aligned, linearPart));
    }
    EXPECT_LE (worst, -60.0);
}

// Every parameter at either end in turn, while the staggered notes play in High at the lowest and
// at a high rate: the steps reach far past the copies (Tune and Pitch Bend at their ends), glides
// and bends cross every copy, and the output stays finite and under the limiter's ceiling.
TEST (HighQuality, EveryParameterAtItsEndsStaysFiniteAndBounded)
{
    for (const double rate : { 8000.0, 96000.0 })
    {
        // One instance, each render after a prepare, which starts it as a new one.
        KettlewaxAudioProcessor processor;
        staggered::configure (processor, true);
        setQuality (processor, dsp::ReadQuality::high);
        for (const auto& spec : parameterTable())
        {
            auto* parameter = partsOf (processor).parameters.getParameter (spec.id);
            for (const float value : { spec.minimum, spec.maximum })
            {
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
                const auto screen = staggered::screen (staggered::render (processor, rate, 512, 0.2));
                EXPECT_EQ (screen.nonFinite, 0) << spec.name << " = " << value << " at " << rate;
                EXPECT_LE (screen.peak, 0.98f) << spec.name << " = " << value << " at " << rate;
            }
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (spec.defaultValue));
        }
    }
}
