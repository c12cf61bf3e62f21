/*
 * Runs the kettlewax program's analyse command on WAV files made on the spot and checks its exit
 * code, the JSON lines on stdout and the messages on stderr. The fixture skips a test when the
 * program is not built. Exit codes tell the outcomes apart: 2 for a mistake in the arguments, 1
 * when a file could not be read, 0 when all could, even with damaged samples among them. One test
 * also loads the same file into a processor in this process, which holds the printed figures to
 * what the instrument itself works out.
 */
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using toolrunner::findTool;
using toolrunner::runTool;

// Writes 16-bit audio at 48 kHz: a sine of amplitude 0.3 in every channel, or silence when hz is
// 0. The ASSERT inside ends only this function, so after a failure the calling test is marked
// failed but carries on.
void writeWav (const juce::File& file, int channels, int frames, double hz)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < frames; ++i)
            audio.setSample (channel,
                             i,
                             hz > 0.0 ? 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / 48000.0)
                                      : 0.0f);

    juce::WavAudioFormat wav;
    // A JUCE file stream opens an existing file at its end, so an old file has to go first or the
    // new WAV would be appended to it.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 48000.0, (unsigned int) channels, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, frames);
}

class AnalyseCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! findTool().existsAsFile())
            GTEST_SKIP() << "the kettlewax program has not been built";
    }
};
} // namespace

TEST_F (AnalyseCommand, HelpDescribesTheCommands)
{
    const auto general = runTool ({ "--help" });
    EXPECT_EQ (general.exitCode, 0);
    EXPECT_TRUE (general.out.contains ("analyse"));

    const auto analyse = runTool ({ "analyse", "--help" });
    EXPECT_EQ (analyse.exitCode, 0);
    EXPECT_TRUE (analyse.out.contains ("pitchHz"));
}

struct UsageCase
{
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::vector<const char*> arguments;
    const char* errorText;
};

class AnalyseCommandUsage
    : public AnalyseCommand
    , public ::testing::WithParamInterface<UsageCase>
{
};

TEST_P (AnalyseCommandUsage, ExplainsAndExitsWithTwo)
{
    juce::StringArray arguments;
    for (auto* argument : GetParam().arguments)
        arguments.add (argument);

    const auto run = runTool (arguments);

    EXPECT_EQ (run.exitCode, 2);
    // The complaint belongs on stderr alone: a script that reads JSON lines from stdout must find
    // none after a mistake.
    EXPECT_TRUE (run.out.isEmpty());
    EXPECT_TRUE (run.err.contains (GetParam().errorText)) << run.err;
}

INSTANTIATE_TEST_SUITE_P (
    Mistakes,
    AnalyseCommandUsage,
    ::testing::Values (UsageCase { "nothing", {}, "usage: kettlewax" },
                       UsageCase { "unknownCommand", { "analyze" }, "unknown command 'analyze'" },
                       UsageCase { "noFiles", { "analyse" }, "no files given" },
                       UsageCase { "unknownOption", { "analyse", "--fast", "x.wav" }, "unknown option '--fast'" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (AnalyseCommand, PrintsOneJsonObjectPerFileAndFailsForUnreadableOnes)
{
    testhelpers::TemporaryFolder temp;
    const auto good = temp.folder.getChildFile ("Low A.wav");
    const auto missing = temp.folder.getChildFile ("missing.wav");
    const auto junk = temp.folder.getChildFile ("junk.wav");
    const auto silent = temp.folder.getChildFile ("silent.wav");
    writeWav (good, 2, 72000, 220.0);
    writeWav (silent, 1, 30000, 0.0);
    ASSERT_TRUE (junk.replaceWithText ("not audio at all"));

    // The two bad files stand between the good ones, so a run that gave up at the first failure
    // would print fewer than four lines. The lines are expected in the order of the arguments.
    const auto analysed = runTool ({ "analyse",
                                     good.getFullPathName(),
                                     missing.getFullPathName(),
                                     junk.getFullPathName(),
                                     silent.getFullPathName() });
    EXPECT_EQ (analysed.exitCode, 1);
    EXPECT_TRUE (analysed.err.contains ("missing.wav"));
    EXPECT_TRUE (analysed.err.contains ("junk.wav"));
    EXPECT_FALSE (analysed.err.contains ("Low A.wav"));

    const auto lines = analysed.lines();
    ASSERT_EQ (lines.size(), 4);

    const auto first = juce::JSON::parse (lines[0]);
    EXPECT_FALSE ((bool) first["refused"]);
    EXPECT_EQ (first["name"].toString(), "Low A");
    EXPECT_EQ ((int) first["channels"], 2);
    EXPECT_EQ ((double) first["sampleRate"], 48000.0);
    EXPECT_EQ ((int) first["length"], 72000);
    // 220 Hz is an octave below 440 Hz (MIDI note 69), hence note 57, written A3 in this program's
    // octave numbering.
    EXPECT_EQ (first["note"].toString(), "A3");
    EXPECT_EQ ((int) first["midiNote"], 57);
    EXPECT_NEAR ((double) first["cents"], 0.0, 5.0);
    EXPECT_GT ((double) first["gain"], 0.0);
    // The distance between the two pitches in cents, 1200 to the octave. At 220 Hz the 3 cents
    // allowed are about 0.38 Hz.
    EXPECT_NEAR (1200.0 * std::log2 ((double) first["loopPitchHz"] / (double) first["pitchHz"]), 0.0, 3.0)
        << "the held note leaves its attack's pitch";

    // What the instrument itself installs from the same file.
    auto processor = testhelpers::makePreparedProcessor();
    partsOf (*processor).sampleStore.loadSampleFromFile (good);
    // The JSON number is read as a double and narrowed to float before the comparison, which is
    // exact: the text must carry enough digits to give back the same float.
    EXPECT_EQ ((float) (double) first["pitchHz"], partsOf (*processor).handOff.detectedPitchHz.load());
    EXPECT_EQ ((int) first["loopStart"], partsOf (*processor).sampleStore.getLoadedSample()->loopStart);
    EXPECT_EQ ((int) first["loopLength"], partsOf (*processor).sampleStore.getLoadedSample()->loopLength);
    EXPECT_EQ ((int) first["startOffset"], partsOf (*processor).sampleStore.getLoadedSample()->startOffset);

    for (int i : { 1, 2 })
    {
        const auto refused = juce::JSON::parse (lines[i]);
        EXPECT_TRUE ((bool) refused["refused"]) << lines[i];
        EXPECT_TRUE (refused["reason"].toString().isNotEmpty());
    }
    EXPECT_EQ (juce::JSON::parse (lines[1])["reason"].toString(), "no such file");

    // Silence is readable audio, so it is not refused. Its pitch and loop length are 0, and the
    // note and loop pitch, which need a pitch to exist, hold no value.
    const auto quiet = juce::JSON::parse (lines[3]);
    EXPECT_FALSE ((bool) quiet["refused"]);
    EXPECT_EQ ((double) quiet["pitchHz"], 0.0);
    EXPECT_TRUE (quiet["note"].isVoid());
    EXPECT_EQ ((int) quiet["loopLength"], 0);
    EXPECT_TRUE (quiet["loopPitchHz"].isVoid());
}

TEST_F (AnalyseCommand, CountsTheNonFiniteSamplesItReplaced)
{
    testhelpers::TemporaryFolder temp;
    const auto clean = temp.folder.getChildFile ("clean.wav");
    const auto damaged = temp.folder.getChildFile ("damaged.wav");

    juce::AudioBuffer<float> audio (1, 24000);
    // 0.05 radians a sample is about 382 Hz at 48 kHz.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.3f * (float) std::sin (0.05 * i));
    {
        // At 32 bits JUCE's WAV writer stores floats, which can hold NaN and infinity where
        // integers cannot. The enclosing braces end the writer's life before the file is read
        // back, so that its header and samples are complete on disk.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (clean.createOutputStream().release(), 48000.0, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // The same file with 25 NaNs and 25 infinities among its float samples.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (clean.loadFileAsData (bytes));
    size_t data = 0;
    // Skips the 12 bytes of RIFF header and looks for the data chunk's tag; the samples begin 8
    // bytes further on, past the tag and the chunk's size. Offset 0 cannot be a find, so it serves
    // as "not found yet".
    for (size_t i = 12; i + 8 <= bytes.getSize() && data == 0; ++i)
        if (std::memcmp (static_cast<const char*> (bytes.getData()) + i, "data", 4) == 0)
            data = i + 8;
    ASSERT_GT (data, 0u);
    for (int k = 0; k < 50; ++k)
    {
        const float value =
            k % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
        // The file is mono with 4 bytes a sample, so the damage falls every 400 frames. The last
        // one, k = 49, lands on frame 19600 of 24000, still inside the audio.
        std::memcpy (static_cast<char*> (bytes.getData()) + data + (size_t) (k * 400) * 4, &value, 4);
    }
    ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto analysed = runTool ({ "analyse", clean.getFullPathName(), damaged.getFullPathName() });
    EXPECT_EQ (analysed.exitCode, 0);
    const auto lines = analysed.lines();
    ASSERT_EQ (lines.size(), 2);

    const auto before = juce::JSON::parse (lines[0]);
    const auto after = juce::JSON::parse (lines[1]);
    EXPECT_EQ ((int) before["replacedSamples"], 0);
    EXPECT_EQ ((int) after["replacedSamples"], 50);
    EXPECT_FALSE ((bool) after["refused"]);
    EXPECT_TRUE (std::isfinite ((double) after["gain"]));
    EXPECT_NEAR ((double) after["pitchHz"], (double) before["pitchHz"], 8.0); // the zeroed samples are small clicks
}
