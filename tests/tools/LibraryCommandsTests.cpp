/*
 * Runs the command-line program as a separate process and judges it from outside. A test writes
 * presets or WAV files into its own temporary folder, calls runTool, then checks the exit code,
 * the JSON or table on standard output and the messages on the error stream. The strings from
 * rootsWith point the program's factory and user libraries at folders the test picks. The picture
 * test also loads the PNG back and looks at its pixels. Tests skip when the program is not built,
 * and those that read the real factory library skip when that is absent too.
 */
#include "tools/ToolRunner.h"

#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

// `kettlewax presets`, `kettlewax inspect` and `kettlewax analyse --plot`, run as programs.

namespace
{
using toolrunner::runTool;

class LibraryCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip inside SetUp also keeps the test body from running, so the bodies can take the
        // program as present.
        if (! toolrunner::findTool().existsAsFile())
            GTEST_SKIP() << "the kettlewax program has not been built";
        // Equals an empty File when no library is built. Only the tests that read it check for
        // that, so the others still run.
        factory = toolrunner::builtFactoryLibrary();
    }

    // Overrides both roots at once. The user root is the parent of the folder userPresets()
    // returns, so a preset written there is one the program finds. Change the two paths together.
    juce::StringArray rootsWith (const juce::File& factoryRoot) const
    {
        return { "KETTLEWAX_FACTORY_ROOT=" + factoryRoot.getFullPathName(),
                 "KETTLEWAX_USER_ROOT=" + temp.folder.getChildFile ("user").getFullPathName() };
    }

    juce::File userPresets() const { return temp.folder.getChildFile ("user/Kettlewax Presets"); }

    testhelpers::TemporaryFolder temp;
    juce::File factory;
};
} // namespace

TEST_F (LibraryCommands, PresetsListsTheFactoryThenTheUserLibraryWithTheirSamples)
{
    if (factory == juce::File())
        GTEST_SKIP() << "the factory library has not been built";

    statetest::writePreset (userPresets().getChildFile ("Mine.ktwx"), 12.0f);
    const auto run = runTool ({ "presets", "--json" }, rootsWith (factory));
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto lines = run.lines();
    // Guards the indexing below and asks for at least three lines: two or more factory presets
    // plus Mine.
    ASSERT_GT (lines.size(), 2);
    const auto first = juce::JSON::parse (lines[0]);
    EXPECT_EQ ((int) first["index"], 0);
    EXPECT_EQ (first["library"].toString(), "factory");
    EXPECT_TRUE ((bool) first["sample"]["embedded"]) << lines[0];
    EXPECT_GT ((double) first["sample"]["seconds"], 0.1);
    EXPECT_GT ((int) first["sample"]["length"], 1000);
    EXPECT_TRUE (first["sample"]["name"].toString().isNotEmpty());

    // The user library is listed after the factory one and holds only Mine, so the last line must
    // be Mine. It was written without a sample, hence the source "none".
    const auto last = juce::JSON::parse (lines[lines.size() - 1]);
    EXPECT_EQ (last["library"].toString(), "user");
    EXPECT_EQ (last["name"].toString(), "Mine");
    EXPECT_EQ (last["sample"]["source"].toString(), "none");
    EXPECT_FALSE ((bool) last["sample"]["embedded"]);

    const auto table = runTool ({ "presets" }, rootsWith (factory));
    ASSERT_EQ (table.exitCode, 0) << table.err;
    EXPECT_TRUE (table.out.startsWith ("Factory presets (")) << table.out;
    EXPECT_TRUE (table.out.contains ("embedded"));
    EXPECT_TRUE (table.out.contains ("User presets ("));
    EXPECT_TRUE (table.out.contains ("Mine"));
}

// One unreadable preset does not stop the listing. It gets a line with a reason, the readable one
// is still printed, and the exit code becomes 1.
TEST_F (LibraryCommands, PresetsMarksAnUnreadablePresetAndFails)
{
    statetest::writeText (userPresets().getChildFile ("Broken.ktwx"), "<PARAMS><PARAM");
    statetest::writePreset (userPresets().getChildFile ("Fine.ktwx"));
    // The folder no-factory is not created, so the line count below depends on the two user
    // presets alone.
    const auto run = runTool ({ "presets", "--json" }, rootsWith (temp.folder.getChildFile ("no-factory")));
    EXPECT_EQ (run.exitCode, 1);

    const auto lines = run.lines();
    ASSERT_EQ (lines.size(), 2) << run.out;
    EXPECT_TRUE ((bool) juce::JSON::parse (lines[0])["refused"]);
    EXPECT_TRUE (juce::JSON::parse (lines[0])["reason"].toString().contains ("not an XML file"));
    EXPECT_EQ (juce::JSON::parse (lines[1])["name"].toString(), "Fine");
}

TEST_F (LibraryCommands, InspectPrintsSettingsAndSampleFactsWithoutInstallingAnything)
{
    if (factory == juce::File())
        GTEST_SKIP() << "the factory library has not been built";

    const auto preset = factory.getChildFile ("Factory Presets/Keys/Keys - Felt Upright.ktwx");
    ASSERT_TRUE (preset.existsAsFile());
    // The factory root holds no presets here, so the facts printed must come from the file named
    // on the command line.
    const auto run =
        runTool ({ "inspect", preset.getFullPathName() }, rootsWith (temp.folder.getChildFile ("empty-factory")));
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // One input file gives one JSON value, so the whole output parses at once. With several files
    // the output is read line by line instead.
    const auto json = juce::JSON::parse (run.out);
    EXPECT_EQ (json["name"].toString(), "Keys - Felt Upright");
    EXPECT_TRUE ((bool) json["sample"]["embedded"]);
    EXPECT_EQ (json["sample"]["source"].toString(), "embedded");
    EXPECT_GT ((double) json["sample"]["sampleRate"], 0.0);
    EXPECT_GT ((double) json["sample"]["pitchHz"], 0.0);
    EXPECT_EQ (json["sample"]["note"].toString(), "C4");

    auto* parameters = json["parameters"].getDynamicObject();
    ASSERT_NE (parameters, nullptr);
    // Ties the output to parameterTable(): a parameter missing from the JSON fails here, although
    // the checks below name only two of them.
    EXPECT_EQ (parameters->getProperties().size(), (int) parameterTable().size());
    EXPECT_EQ (json["parameters"]["dlTime"]["name"].toString(), "Delay Time");
    EXPECT_TRUE (json["parameters"]["attack"]["text"].toString().isNotEmpty());

    // The preset's file says what the instrument will set.
    juce::ValueTree tree = juce::ValueTree::fromXml (*juce::parseXML (preset));
    const auto attack = tree.getChildWithProperty ("id", "attack");
    EXPECT_NEAR ((double) json["parameters"]["attack"]["value"], (double) attack["value"], 1.0e-3);

    // Nothing was installed: the user folder stays empty.
    EXPECT_EQ (userPresets().findChildFiles (juce::File::findFiles, true, "*.ktwx").size(), 0);
}

TEST_F (LibraryCommands, InspectRefusesFilesThatAreNotPresets)
{
    struct Case
    {
        const char* file;
        // Null when the loop must not write this text: deep.ktwx is built there instead, and
        // missing.ktwx stays absent.
        const char* content;
        const char* reason;
    };
    // In the binary case the escape \x04 ends before the g, which is not a hex digit. A letter
    // from a to f in that place would be read as part of the escape.
    const Case cases[] = {
        { "truncated.ktwx", "<?xml version=\"1.0\"?><PARAMS><PARAM id=\"attack\"", "not an XML file" },
        { "binary.ktwx", "\x01\x02\x03\x04garbage", "not an XML file" },
        { "deep.ktwx", nullptr, "nest more than 16 deep" },
        { "html.ktwx", "<?xml version=\"1.0\"?><html><body/></html>", "not a Kettlewax preset" },
        { "missing.ktwx", nullptr, "no such file" },
    };

    for (const auto& c : cases)
    {
        const auto file = temp.folder.getChildFile (c.file);
        if (c.content != nullptr)
            statetest::writeText (file, c.content);
        // With 200000 nested elements the file is far beyond the limit of 16. The tags are
        // balanced, so depth is the only thing wrong with it.
        if (juce::String (c.file) == "deep.ktwx")
            statetest::writeText (file,
                                  "<PARAMS>" + juce::String::repeatedString ("<a>", 200000)
                                      + juce::String::repeatedString ("</a>", 200000) + "</PARAMS>");

        const auto run = runTool ({ "inspect", file.getFullPathName() }, rootsWith (temp.folder.getChildFile ("f")));
        // A refusal is reported twice: as JSON with a reason on standard output, and with the
        // file's name on the error stream.
        EXPECT_EQ (run.exitCode, 1) << c.file;
        const auto json = juce::JSON::parse (run.out);
        EXPECT_TRUE ((bool) json["refused"]) << c.file;
        EXPECT_TRUE (json["reason"].toString().contains (c.reason)) << c.file << ": " << json["reason"].toString();
        EXPECT_TRUE (run.err.contains (c.file)) << run.err;
    }
}

TEST_F (LibraryCommands, InspectFollowsThePresetsSampleReferences)
{
    // The space in "low a.wav" checks that a relative reference survives one. 110 Hz is two
    // octaves below A4 at 440 Hz, so the note expected below is A2.
    toolrunner::writeSineWav (temp.folder.getChildFile ("presets/Samples/low a.wav"), 1, 48000, 110.0);
    statetest::writePreset (temp.folder.getChildFile ("presets/Beside.ktwx"), 10.0f, "sampleRel=\"Samples/low a.wav\"");
    statetest::writePreset (temp.folder.getChildFile ("presets/Gone.ktwx"),
                            10.0f,
                            "samplePath=\"/no/such/place/x.wav\"");

    // A preset whose sample cannot be found is still readable, so the exit code stays 0 and only
    // its source says "missing". The output has one line per file, in the order given.
    const auto run = runTool ({ "inspect",
                                temp.folder.getChildFile ("presets/Beside.ktwx").getFullPathName(),
                                temp.folder.getChildFile ("presets/Gone.ktwx").getFullPathName() },
                              rootsWith (temp.folder.getChildFile ("f")));
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto lines = run.lines();
    ASSERT_EQ (lines.size(), 2);

    const auto beside = juce::JSON::parse (lines[0]);
    EXPECT_EQ (beside["sample"]["source"].toString(), "samplesFolder");
    EXPECT_EQ (beside["sample"]["name"].toString(), "low a");
    EXPECT_EQ ((int) beside["sample"]["length"], 48000);
    EXPECT_EQ (beside["sample"]["note"].toString(), "A2");

    const auto gone = juce::JSON::parse (lines[1]);
    EXPECT_EQ (gone["sample"]["source"].toString(), "missing");
    EXPECT_EQ (gone["sample"]["name"].toString(), "x");
}

TEST_F (LibraryCommands, AnalysePlotDrawsEachChannelWithTheLoopAndCaption)
{
    const auto stereo = temp.folder.getChildFile ("stereo.wav"), mono = temp.folder.getChildFile ("mono.wav");
    toolrunner::writeSineWav (stereo, 2, 96000, 220.0);
    toolrunner::writeSineWav (mono, 1, 96000, 220.0);

    // Filled in loop order: index 0 is the stereo picture and index 1 the mono one.
    int heights[2] = {};
    int index = 0;
    for (const auto& file : { stereo, mono })
    {
        const auto png = temp.folder.getChildFile (file.getFileNameWithoutExtension() + ".png");
        const auto run = runTool ({ "analyse", "--plot", png.getFullPathName(), file.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (juce::JSON::parse (run.out)["note"].toString(), "A3");

        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 1200);
        heights[index++] = image.getHeight();

        // Green waveform at the middle of the first lane, blue loop shading somewhere in it.
        bool waveform = false, loop = false;
        // One matching column is enough for each flag. The loop test compares blue with red
        // because grey would pass on brightness alone: (80, 80, 80) has blue above 60 but is not
        // more than 20 above its red.
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, 8 + 90);
            waveform = waveform || (pixel.getGreen() > 150 && pixel.getRed() < 60);
            const auto edge = image.getPixelAt (x, 12);
            loop = loop || (edge.getBlue() > 60 && edge.getBlue() > edge.getRed() + 20);
        }
        EXPECT_TRUE (waveform) << file.getFileName();
        EXPECT_TRUE (loop) << file.getFileName();
    }
    EXPECT_GT (heights[0], heights[1]) << "a stereo file has two lanes, a mono file one";
}

TEST_F (LibraryCommands, AnalysePlotRefusesAndLeavesNoPicture)
{
    const auto wav = temp.folder.getChildFile ("tone.wav");
    toolrunner::writeSineWav (wav, 1, 48000, 220.0);
    // Two input files for one picture is a mistake in the command itself, which gives exit code 2.
    // The run after it has a correct command but no folder to write to, which gives 1.
    const auto two = runTool ({ "analyse",
                                "--plot",
                                temp.folder.getChildFile ("x.png").getFullPathName(),
                                wav.getFullPathName(),
                                wav.getFullPathName() });
    EXPECT_EQ (two.exitCode, 2);
    EXPECT_TRUE (two.err.contains ("exactly one"));

    const auto nowhere = runTool (
        { "analyse", "--plot", temp.folder.getChildFile ("no/such/x.png").getFullPathName(), wav.getFullPathName() });
    EXPECT_EQ (nowhere.exitCode, 1);
    EXPECT_TRUE (nowhere.err.contains ("cannot draw")) << nowhere.err;
    // The search is recursive and covers both runs, so a partly written picture from either would
    // be found.
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFiles, true, "*.png").size(), 0);
}

TEST_F (LibraryCommands, PresetsLeavesOutFoldersWhoseNamesAreNotUtf8)
{
    // A Latin-1 folder name, as an old archive unpacks it.
    statetest::writePreset (userPresets().getChildFile ("Fine.ktwx"));
    // The byte 0xE9 would open a three-byte UTF-8 sequence, but a slash follows it, so the path is
    // not valid UTF-8. The path is kept as raw bytes in a std::string and given to mkdir and fopen
    // directly. mkdir makes one level only, so Fine.ktwx has to be written first to put the parent
    // folder in place.
    const auto latin1 = userPresets().getFullPathName().toStdString() + "/Caf\xe9";
    ASSERT_EQ (::mkdir (latin1.c_str(), 0755), 0);
    auto* file = std::fopen ((latin1 + "/Warm.ktwx").c_str(), "wb");
    ASSERT_NE (file, nullptr);
    std::fputs (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PARAMS><PARAM id=\"attack\" value=\"20\"/></PARAMS>\r\n",
        file);
    std::fclose (file);

    const auto run = runTool ({ "presets", "--json" }, rootsWith (temp.folder.getChildFile ("no-factory")));
    // Unlike a broken preset, the folder is left out without a refusal: the exit code is 0 and
    // Warm has no line of its own.
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto lines = run.lines();
    ASSERT_EQ (lines.size(), 1) << run.out;
    EXPECT_EQ (juce::JSON::parse (lines[0])["name"].toString(), "Fine");
}
