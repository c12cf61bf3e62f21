#include "state/StateDecoding.h"
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// A project reopened must sound as it was saved: the same pitch and the same samples, for the
// built-in tone and for loaded files, through host states and preset files alike. Saved bytes
// alone do not show it, since the transposition is applied to the data, not kept in it.

namespace
{
constexpr int blockSize = 256;
constexpr int numBlocks = 120; // 0.64 s at 48 kHz: the attack, the decay and the loop

juce::AudioBuffer<float> playA4 (KettlewaxAudioProcessor& processor)
{
    return testhelpers::render (processor,
                                numBlocks,
                                blockSize,
                                [] (int block, juce::MidiBuffer& midi)
                                {
                                    if (block == 0)
                                        midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
                                });
}

/** The fundamental of the left channel's second half, from its rising zero crossings. */
double playedHz (const juce::AudioBuffer<float>& audio, double rate)
{
    const float* x = audio.getReadPointer (0);
    const int from = audio.getNumSamples() / 2;
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = from; i + 1 < audio.getNumSamples(); ++i)
    {
        if (x[i] < 0.0f && x[i + 1] >= 0.0f)
        {
            const double at = i + x[i] / (double) (x[i] - x[i + 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }

    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

/** The worst difference between two renders, relative to the first's peak. */
double relativeDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double worst = 0.0, peak = 1.0e-12;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            worst = std::max (worst, (double) std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
            peak = std::max (peak, (double) std::abs (a.getSample (channel, i)));
        }
    return worst / peak;
}

/** Every effect off and a plain sustained envelope, so the render is the voice's read alone. */
void plainVoice (KettlewaxAudioProcessor& processor, float tune)
{
    testhelpers::setParameter (processor, ParamIDs::allFx, 0.0f);
    testhelpers::setParameter (processor, ParamIDs::sustain, 100.0f);
    testhelpers::setParameter (processor, ParamIDs::infLoop, 1.0f);
    testhelpers::setParameter (processor, ParamIDs::tune, tune);
}

juce::MemoryBlock saveState (KettlewaxAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

struct SoundCase
{
    const char* name;
    bool loadedFile;
    float tune;
    bool high = false; // read in the High quality (its copies made again on reopening)
};

struct ReopenedSession : ::testing::TestWithParam<SoundCase>
{
    statetest::RedirectedFolders folders;

    std::unique_ptr<KettlewaxAudioProcessor> makeSound()
    {
        auto processor = testhelpers::makePreparedProcessor();
        if (GetParam().loadedFile)
        {
            const auto file = folders.scratch().getChildFile ("recorded.wav");
            EXPECT_TRUE (statetest::writeWav (file, statetest::makeSignal (1, 48000, 48000.0, 220.0), 48000.0));
            partsOf (*processor).sampleStore.loadSampleFromFile (file);
        }
        plainVoice (*processor, GetParam().tune);
        if (GetParam().high)
            partsOf (*processor).sampleStore.setReadQuality (dsp::ReadQuality::high);
        return processor;
    }
};
} // namespace

TEST_P (ReopenedSession, AHostStatePlaysAtThePitchAndWithTheSamplesItWasSavedWith)
{
    auto original = makeSound();
    const auto state = saveState (*original);
    const auto before = playA4 (*original);

    auto reopened = testhelpers::makePreparedProcessor();
    reopened->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (partsOf (*reopened).sampleStore.getLoadedSample()->semitoneOffset,
               partsOf (*original).sampleStore.getLoadedSample()->semitoneOffset);
    const auto after = playA4 (*reopened);

    const double hzBefore = playedHz (before, 48000.0);
    ASSERT_GT (hzBefore, 0.0);
    EXPECT_NEAR (1200.0 * std::log2 (playedHz (after, 48000.0) / hzBefore), 0.0, 1.0);
    // The embedded data is 24-bit, so the restored sample differs from the saved in its last bits.
    EXPECT_LT (relativeDifference (before, after), 1.0e-4);
}

TEST_P (ReopenedSession, APresetFilePlaysAtThePitchItWasSavedWith)
{
    auto original = makeSound();
    ASSERT_TRUE (folders.scratch().createDirectory());
    const auto preset = folders.scratch().getChildFile ("Saved.ktwx");
    ASSERT_TRUE (partsOf (*original).presetLibrary.savePresetTo (preset));
    const auto before = playA4 (*original);

    auto reopened = testhelpers::makePreparedProcessor();
    ASSERT_TRUE (partsOf (*reopened).presetLibrary.loadPresetFile (preset, false));
    const auto after = playA4 (*reopened);

    EXPECT_EQ (partsOf (*reopened).sampleStore.getLoadedSample()->semitoneOffset,
               partsOf (*original).sampleStore.getLoadedSample()->semitoneOffset);
    EXPECT_LT (relativeDifference (before, after), 1.0e-4);
}

INSTANTIATE_TEST_SUITE_P (Sounds,
                          ReopenedSession,
                          ::testing::Values (SoundCase { "builtInTone", false, 0.0f },
                                             SoundCase { "builtInToneTunedUp", false, 5.0f },
                                             SoundCase { "loadedFile", true, 0.0f },
                                             SoundCase { "loadedFileTunedDown", true, -7.0f },
                                             SoundCase { "builtInToneHigh", false, 5.0f, true },
                                             SoundCase { "loadedFileHigh", true, -7.0f, true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ReopenedSession, OnlyAnUntransposedSampleSaysSoInTheState)
{
    // States of loaded files keep the bytes every earlier build wrote.
    statetest::RedirectedFolders folders;
    auto processor = testhelpers::makePreparedProcessor();
    auto xml = statetest::stateXml (saveState (*processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("sampleSemitones"), "0");

    const auto file = folders.scratch().getChildFile ("recorded.wav");
    ASSERT_TRUE (statetest::writeWav (file, statetest::makeSignal (1, 4800, 48000.0), 48000.0));
    partsOf (*processor).sampleStore.loadSampleFromFile (file);
    xml = statetest::stateXml (saveState (*processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("sampleSemitones"));
}

TEST (ReopenedSession, AnOlderStateOfTheBuiltInToneRestoresAtItsPitchAndOthersAnOctaveUp)
{
    // Earlier builds wrote no transposition: the built-in tone is told by its samples alone,
    // whatever its name, and any other embedded sound plays as a loaded file.
    statetest::RedirectedFolders folders;
    auto original = testhelpers::makePreparedProcessor();
    auto xml = statetest::stateXml (saveState (*original));
    ASSERT_NE (xml, nullptr);
    xml->removeAttribute ("sampleSemitones");

    struct Case
    {
        const char* name;
        const char* stored; // nullptr: not stored
        int expected;
    };
    for (const Case c : { Case { "default", nullptr, 0 },
                          Case { "renamed", nullptr, 0 },
                          Case { "default", "12", 12 },
                          Case { "default", "banana", 0 },
                          Case { "default", "0", 0 } })
    {
        SCOPED_TRACE (std::string (c.name) + " " + (c.stored != nullptr ? c.stored : "(none)"));
        xml->setAttribute ("sampleDataName", c.name);
        if (c.stored != nullptr)
            xml->setAttribute ("sampleSemitones", c.stored);
        else
            xml->removeAttribute ("sampleSemitones");

        auto reopened = testhelpers::makePreparedProcessor();
        statetest::installRawSample (*reopened, statetest::makeSignal (1, 4800, 48000.0), 48000.0, "other");
        const auto blob = statetest::blobFromXml (*xml);
        reopened->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (partsOf (*reopened).sampleStore.getLoadedSample()->semitoneOffset, c.expected);
        EXPECT_EQ (partsOf (*reopened).sampleStore.getSampleName(), c.name);
    }

    // A recorded sound without the attribute is a loaded file's, as before.
    const auto file = folders.scratch().getChildFile ("recorded.wav");
    ASSERT_TRUE (statetest::writeWav (file, statetest::makeSignal (1, 72000, 48000.0, 261.63), 48000.0));
    partsOf (*original).sampleStore.loadSampleFromFile (file);
    const auto loaded = saveState (*original);
    auto reopened = testhelpers::makePreparedProcessor();
    reopened->setStateInformation (loaded.getData(), (int) loaded.getSize());
    EXPECT_EQ (partsOf (*reopened).sampleStore.getLoadedSample()->semitoneOffset, 12);
}
