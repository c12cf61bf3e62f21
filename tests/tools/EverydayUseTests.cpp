/*
 * Stages each situation in a temporary folder, runs the built program as a separate process
 * through a shell, and judges it by exit code, stdout, stderr and the output file. Exit code 2
 * stands for arguments that cannot be used, 1 for a file, preset number or environment that lets
 * the run down, and 0 for success, with or without warnings. Presets are generated from the
 * parameters of a processor made in this process, so the tests follow the instrument's own
 * defaults and ranges. Where a test depends on the installed library, an environment variable
 * points the program at a folder of the test's own.
 */
#include "tools/ToolRunner.h"

#include "AudioOutput.h"
#include "PluginProcessor.h"
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

// The tool and the standalone program as a user meets them: hostile input refused with a word,
// values out of range refused or reported, the same render on every machine, and the small
// courtesies (--version, numbered presets, straight columns, plain error texts).

namespace
{
using toolrunner::quoted;
using toolrunner::runTool;

/** Runs a shell script in which $TOOL is the kettlewax program, for arguments a juce::String
    cannot carry (bytes that are not UTF-8); the script makes them with printf. */
toolrunner::Run runScript (const juce::String& script, const juce::File& program = toolrunner::findTool())
{
    // Holds stderr for this one run. It is deleted on return, after runShell has produced its
    // result.
    testhelpers::TemporaryFolder temp;
    const auto errFile = temp.folder.getChildFile ("stderr.txt");
    // TOOL is set by a command of its own, since the shell expands "$TOOL" before an assignment on
    // the same command takes effect. The redirection is added at the end and so applies to the
    // script's last command, which therefore has to be the program's call.
    return toolrunner::runShell ("TOOL=" + quoted (program.getFullPathName()) + "; " + script + " 2>"
                                     + quoted (errFile.getFullPathName()),
                                 errFile);
}

/** A preset holding every parameter at its default, then the given changes: a value per ID,
    or an empty value to leave the parameter out. */
juce::String presetText (const std::vector<std::pair<juce::String, juce::String>>& changes)
{
    // Made only to be asked for its parameters and their defaults.
    KettlewaxAudioProcessor processor;
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMS>\n";
    for (auto* base : processor.getParameters())
    {
        // Only a ranged parameter has both the ID and the conversion to plain values that a line
        // of the preset needs; others are passed over.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (parameter == nullptr)
            continue;

        // getDefaultValue gives a normalised 0..1 number, while the preset is written in plain
        // values, so it is converted through the range.
        juce::String value (parameter->convertFrom0to1 (parameter->getDefaultValue()));
        bool leftOut = false;
        // If an ID is listed twice, the last change wins. Values go into the XML as they are,
        // without escaping, so a change must not hold quotes, ampersands or angle brackets.
        for (const auto& [id, changed] : changes)
            if (id == parameter->paramID)
            {
                leftOut = changed.isEmpty();
                value = changed;
            }
        if (! leftOut)
            text << "  <PARAM id=\"" << parameter->paramID << "\" value=\"" << value << "\"/>\n";
    }
    // The loop above writes known parameters alone, so a made-up ID has to be added here. It must
    // begin with "unknown"; an ID that is neither a parameter nor begins so is dropped without a
    // word.
    for (const auto& [id, changed] : changes)
        if (id.startsWith ("unknown"))
            text << "  <PARAM id=\"" << id << "\" value=\"" << changed << "\"/>\n";
    return text + "</PARAMS>\n";
}

// Picks the warnings out of stderr, so that progress or summary lines do not disturb a count of
// them.
juce::StringArray warningLines (const juce::String& err)
{
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines (err))
        if (line.contains ("warning:"))
            lines.add (line);
    return lines;
}

// The fixture for tests that run the program. GoogleTest makes a new object for each test, so each
// has an empty folder of its own and cannot meet another's files.
class EverydayUse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! toolrunner::findTool().existsAsFile())
            GTEST_SKIP() << "the kettlewax program has not been built";
    }

    // Only forms the path; nothing is created, and tests also use it to check that a file does not
    // exist.
    juce::File at (const juce::String& name) const { return temp.folder.getChildFile (name); }
    // An environment assignment for runTool that moves the factory library into the test's folder.
    // The presets are expected under "Factory Presets" inside it, and the folder itself may be
    // absent.
    juce::String factoryRoot (const juce::String& name) const
    {
        return "KETTLEWAX_FACTORY_ROOT=" + at (name).getFullPathName();
    }

    testhelpers::TemporaryFolder temp;
};
} // namespace

//==============================================================================
// Hostile input: refused with a reason, never a crash, a hang or bytes from the heap.

namespace
{
// One row of the table. A row either describes a file to be written before the run or, with file
// null, puts its bad bytes straight into the command.
struct HostileCase
{
    const char* name;
    const char* file; // written into the test folder from `bytes` (printf's escapes), or null
    // Escaped twice: the C++ compiler turns two backslashes into one, and printf then reads the
    // octal escape or quote. The text is printf's format, so a percent sign would have to be
    // doubled, and it sits in single quotes, so it cannot hold one.
    const char* bytes;
    const char* command; // shell words after "$TOOL"; $DIR is the test folder
    // 2 where the arguments themselves are bad, 1 where a file they name is.
    int exitCode;
    const char* message;
};

class HostileInputs
    : public EverydayUse
    , public ::testing::WithParamInterface<HostileCase>
{
};
} // namespace

TEST_P (HostileInputs, AreRefusedWithAReason)
{
    const auto& c = GetParam();
    const auto dir = quoted (temp.folder.getFullPathName());
    juce::String script;
    // printf writes the file before the program starts. A row without a file skips this step, as
    // its command calls printf itself.
    if (c.file != nullptr)
        script << "printf '" << c.bytes << "' > " << dir << "/" << c.file << "; ";
    script << "DIR=" << dir << "; \"$TOOL\" " << c.command;

    const auto run = runScript (script);
    EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE (run.err.contains (c.message)) << run.err;
    // Checked for inspect rows too, where it holds trivially. For render rows it means that a
    // refusal leaves no half-written WAV behind.
    EXPECT_FALSE (at ("out.wav").exists());
    EXPECT_TRUE (run.err.toStdString().find ('\0') == std::string::npos);
}

// The UTF-8 rows differ in kind: a byte that cannot begin a character, a three-byte character cut
// after two, and a slash spelled in two bytes where one is due. In cut.mid the track's length
// field says 1000 bytes (3 x 256 + 232) but three follow, while empty.mid is well formed and ends
// its track at once, so it fails for its content and not its shape.
INSTANTIATE_TEST_SUITE_P (
    Inputs,
    HostileInputs,
    ::testing::Values (
        HostileCase { "notesWithALoneLeadByte",
                      nullptr,
                      "",
                      "render --notes \"$(printf '\\373')\" -o \"$DIR/out.wav\"",
                      2,
                      "not valid UTF-8" },
        HostileCase { "notesCutInsideASequence",
                      nullptr,
                      "",
                      "render --notes \"$(printf '60:0:1,\\342\\202')\" -o \"$DIR/out.wav\"",
                      2,
                      "not valid UTF-8" },
        HostileCase { "overlongPresetName",
                      nullptr,
                      "",
                      "render --preset \"$(printf '\\300\\257')\" --notes 60:0:1 -o \"$DIR/out.wav\"",
                      2,
                      "not valid UTF-8" },
        HostileCase { "presetEndingInALeadByte",
                      "lead.ktwx",
                      "<PARAMS presetName=\\\"a\\\"/>\\360",
                      "inspect \"$DIR/lead.ktwx\"",
                      1,
                      "not an XML file" },
        HostileCase { "presetWithAnInstructionInside",
                      "pi.ktwx",
                      "<PARAMS><?x y?><PARAM id=\\\"tune\\\" value=\\\"1\\\"/></PARAMS>",
                      "inspect \"$DIR/pi.ktwx\"",
                      1,
                      "processing instruction" },
        HostileCase { "renderedPresetWithAnInstructionInside",
                      "pi.ktwx",
                      "<PARAMS><?x y?></PARAMS>",
                      "render --preset \"$DIR/pi.ktwx\" --notes 60:0:1 -o \"$DIR/out.wav\"",
                      1,
                      "cannot load preset" },
        HostileCase { "presetWithADocumentType",
                      "dtd.ktwx",
                      "<!DOCTYPE PARAMS [<!ENTITY a \\\"aaaa\\\">]><PARAMS presetName=\\\"&a;\\\"/>",
                      "inspect \"$DIR/dtd.ktwx\"",
                      1,
                      "not an XML file" },
        HostileCase { "truncatedMidiTrack",
                      "cut.mid",
                      "MThd\\000\\000\\000\\006\\000\\000\\000\\001\\000\\140MTrk\\000\\000\\003\\350\\000\\220\\074",
                      "render --midi \"$DIR/cut.mid\" -o \"$DIR/out.wav\"",
                      1,
                      "cannot read MIDI file" },
        HostileCase {
            "midiWithoutNotes",
            "empty.mid",
            "MThd\\000\\000\\000\\006\\000\\000\\000\\001\\000\\140MTrk\\000\\000\\000\\004\\000\\377\\057\\000",
            "render --midi \"$DIR/empty.mid\" -o \"$DIR/out.wav\"",
            1,
            "holds no notes" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (EverydayUse, APresetsSampleFileIsCheckedBeforeAnyReaderOpensIt)
{
    // The facts of a sample beside a preset come through the instrument's own file checks:
    // an MP3 the decoder could not read safely is not opened at all.
    const auto hostile =
        juce::File (KETTLEWAX_SOURCE_DIR)
            .getChildFile ("tests/fuzz/regressions/audio/crash-mp3-intensity-stereo-behind-free-format-tag");
    // Copied under an .mp3 name because the file in the source tree has no extension.
    const auto sample = at ("hostile.mp3");
    ASSERT_TRUE (hostile.copyFileTo (sample));
    const auto preset = at ("Hostile.ktwx");
    ASSERT_TRUE (preset.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMS samplePath=\""
                                         + sample.getFullPathName() + "\"/>\n"));

    // The preset is readable, so inspect succeeds. The sample is reported as missing although it
    // lies on disk, which is how a file that failed the checks shows up.
    const auto run = runTool ({ "inspect", preset.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("\"missing\"")) << run.out;
}

TEST_F (EverydayUse, AScoreWhoseEventsFallAtOneInstantRenders)
{
    // 20,000 note-ons at tick 0: each used to be added to the block's MIDI buffer by a walk
    // through all the ones before it.
    const auto file =
        juce::File (KETTLEWAX_SOURCE_DIR).getChildFile ("tests/fuzz/regressions/midi/20000-events-at-one-instant");
    // Stops here if the score is not there; otherwise the run below would fail for a reason that
    // has nothing to do with its events.
    ASSERT_TRUE (file.existsAsFile());
    const auto run = runTool ({ "render",
                                "--midi",
                                file.getFullPathName(),
                                "--tail",
                                "0.1",
                                "--quiet",
                                "-o",
                                at ("many.wav").getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    double rate = 0.0;
    const auto audio = toolrunner::readAudio (at ("many.wav"), rate);
    // A peak above 0.01, or -40 dB of full scale, shows that the notes sounded and that the run
    // did not merely end without an error.
    EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.01f);
}

//==============================================================================
// Values that do not fit.

TEST_F (EverydayUse, SetOutsideARangeIsAUsageErrorThatStatesTheRange)
{
    KettlewaxAudioProcessor processor;
    // Builds the expected range from the parameter's own text at its two ends, normalised 0 and 1.
    // The message is thus compared with what the instrument displays, and a changed range or unit
    // needs no change here.
    auto rangeOf = [&processor] (const char* id)
    {
        for (auto* base : processor.getParameters())
            if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
                parameter != nullptr && parameter->paramID == id)
                return "(" + parameter->getText (0.0f, 64).trim() + " to " + parameter->getText (1.0f, 64).trim() + ")";
        return juce::String();
    };

    // The assignment may name a parameter by its displayed name or by its ID; id says whose range
    // the message must state.
    struct Case
    {
        const char* assignment;
        const char* id;
    };
    // The rows approach the limits from both sides and in different units. Tune ends at 48 either
    // way, so -48.5 is only just outside, and Delay Time ends at 2 s, which both 5000ms and 3s
    // exceed once their units are taken into account.
    for (const auto& c : { Case { "Delay Time=5000ms", "dlTime" },
                           Case { "Tune=+100st", "tune" },
                           Case { "tune=-48.5", "tune" },
                           Case { "Reverb Mix=150%", "rvMix" },
                           Case { "Delay Time=3s", "dlTime" } })
    {
        const auto run = runTool (
            { "render", "--notes", "60:0:0.1", "--set", c.assignment, "-o", at ("out.wav").getFullPathName() });
        EXPECT_EQ (run.exitCode, 2) << c.assignment << ": " << run.err;
        EXPECT_TRUE (run.err.contains ("outside the range")) << run.err;
        EXPECT_TRUE (run.err.contains (rangeOf (c.id))) << run.err << " should name " << rangeOf (c.id);
        // The value has to be refused before the output is opened, so no file may appear.
        EXPECT_FALSE (at ("out.wav").exists());
    }

    // The ends themselves are values.
    for (const auto* edge : { "Tune=+48st", "Tune=-48", "Delay Time=2s" })
        EXPECT_EQ (
            runTool (
                { "render", "--notes", "60:0:0.1", "--set", edge, "--quiet", "-o", at ("edge.wav").getFullPathName() })
                .exitCode,
            0)
            << edge;
}

TEST_F (EverydayUse, SetTakesTheNoteDivisionsAHostShowsForSyncedTimes)
{
    // As the README's examples: what a synced Delay Time or Wobble Rate shows can be typed.
    for (const auto* assignment : { "Delay Time=1/8T", "Delay Time=1/4.", "Wobble Rate=1/16", "wbRate=1/2t" })
    {
        // Both sync switches are turned on before the time is set, because a division such as 1/8T
        // is what these parameters show when synced. Setting both lets one command line serve the
        // delay and the wobble rows.
        const auto run = runTool ({ "render",
                                    "--notes",
                                    "60:0:0.1",
                                    "--set",
                                    "Delay Sync=on",
                                    "--set",
                                    "Wobble Sync=on",
                                    "--set",
                                    assignment,
                                    "--quiet",
                                    "-o",
                                    at ("synced.wav").getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << assignment << ": " << run.err;
    }

    // The listing shows the value after the assignments, so it proves that 1/8T was stored as that
    // division and not rounded to a neighbour.
    const auto listed =
        runTool ({ "render", "--list-parameters", "--set", "Delay Sync=on", "--set", "Delay Time=1/8T" });
    EXPECT_TRUE (listed.out.contains ("1/8T")) << listed.out;

    // A number with a unit that does not belong to the parameter is a usage error, even though the
    // number alone would fit.
    const auto wrongUnit = runTool (
        { "render", "--notes", "60:0:0.1", "--set", "Delay Time=3hz", "-o", at ("bad.wav").getFullPathName() });
    EXPECT_EQ (wrongUnit.exitCode, 2);
    EXPECT_TRUE (wrongUnit.err.contains ("not a unit")) << wrongUnit.err;
}

TEST_F (EverydayUse, PresetValuesTheInstrumentMendsAreReportedOnceEach)
{
    // Each row spoils a single parameter of an otherwise complete preset, so exactly one warning
    // is due and its text can be checked.
    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::String, juce::String>> changes;
        const char* warning;
    };
    // An empty change leaves glide out of the file. The value 1e999 is too large for a double, yet
    // it must be reported as outside the range, as any large number is, while "loud" is reported
    // as no number at all.
    const Case cases[] = {
        { "unknown", { { "unknownKnob", "3" } }, "unknown parameter 'unknownKnob' ignored" },
        { "missing", { { "glide", "" } }, "no value for Glide (glide)" },
        { "tooHigh", { { "tune", "999" } }, "Tune (tune) value '999' is outside" },
        { "tooLow", { { "dlTime", "-5" } }, "Delay Time (dlTime) value '-5' is outside" },
        { "beyondADouble", { { "attack", "1e999" } }, "Attack (attack) value '1e999' is outside" },
        { "notANumber", { { "sustain", "loud" } }, "Sustain (sustain) value 'loud' is not a number" },
    };

    for (const auto& c : cases)
    {
        const auto file = statetest::writeText (at (juce::String (c.name) + ".ktwx"), presetText (c.changes));

        const auto inspected = runTool ({ "inspect", file.getFullPathName() });
        EXPECT_EQ (inspected.exitCode, 0) << c.name << ": " << inspected.err;
        const auto lines = warningLines (inspected.err);
        // An ASSERT, because lines[0] is read next and means something only if there is a line.
        ASSERT_EQ (lines.size(), 1) << c.name << ": " << inspected.err;
        EXPECT_TRUE (lines[0].contains (c.warning)) << lines[0];
        // The warning appears in the JSON report as well, so a script that reads only stdout
        // learns of it.
        EXPECT_EQ (juce::JSON::parse (inspected.out)["warnings"].size(), 1) << inspected.out;

        // Rendering mends the value in the same way: it still succeeds, and gives the same single
        // warning as inspect.
        const auto rendered = runTool ({ "render",
                                         "--preset",
                                         file.getFullPathName(),
                                         "--notes",
                                         "60:0:0.1",
                                         "--quiet",
                                         "-o",
                                         at ("p.wav").getFullPathName() });
        EXPECT_EQ (rendered.exitCode, 0) << c.name << ": " << rendered.err;
        EXPECT_EQ (warningLines (rendered.err).size(), 1) << rendered.err;
        EXPECT_TRUE (rendered.err.contains (c.warning)) << rendered.err;
    }

    // A complete preset (Pitch Bend, the wheel, is never stored) draws no warning.
    const auto whole = statetest::writeText (at ("whole.ktwx"), presetText ({ { ParamIDs::pbend, "" } }));
    const auto run = runTool ({ "inspect", whole.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (warningLines (run.err).isEmpty()) << run.err;
}

//==============================================================================
// The same render on every machine.

TEST_F (EverydayUse, ASampleRenderedWithoutAPresetIgnoresTheInstalledStartUpPreset)
{
    // A library whose start-up preset is tuned an octave up and glides, as the factory one is.
    statetest::writeText (at ("library/Factory Presets/Bass/Bass - 303 Squenk.ktwx"),
                          presetText ({ { "tune", "12" }, { "glide", "55" }, { "mono", "1" } }));
    // The sample is written once and shared by both runs, so the library is the only thing that
    // differs between them.
    toolrunner::writeSineWav (at ("a220.wav"), 1, 48000, 220.0);

    juce::MemoryBlock renders[2];
    juce::String summaries[2];
    const juce::String roots[] = { "library", "no-library" };
    // The first round finds the preset above in its library; the second points at a folder that
    // does not exist. Both write r.wav, so each render is read into memory before the next
    // replaces it.
    for (int i = 0; i < 2; ++i)
    {
        // The second note starts at 0.25 s while the first is held until 0.5 s. With that overlap,
        // mono or glide taken from the start-up preset would change the sound, as would its tuning
        // of 12 semitones.
        const auto run = runTool ({ "render",
                                    "--sample",
                                    at ("a220.wav").getFullPathName(),
                                    "--notes",
                                    "48:0:0.5,55:0.25:0.5",
                                    "-o",
                                    at ("r.wav").getFullPathName() },
                                  { factoryRoot (roots[i]) });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        summaries[i] = run.out;
        ASSERT_TRUE (at ("r.wav").loadFileAsData (renders[i]));
    }

    // Compares whole files, header included, so a single differing sample is enough to fail.
    EXPECT_TRUE (renders[0] == renders[1]) << "the installed library changed the render";
    EXPECT_TRUE (summaries[0].contains ("from the defaults")) << summaries[0];
}

//==============================================================================
// Small courtesies.

TEST_F (EverydayUse, VersionComesFromTheProject)
{
    const auto run = runTool ({ "--version" });
    EXPECT_EQ (run.exitCode, 0);
    // The expected number is the version macro this test was built with, so it needs no edit at a
    // release. trim removes the line end.
    EXPECT_EQ (run.out.trim(), juce::String ("kettlewax ") + JucePlugin_VersionString);
}

TEST_F (EverydayUse, PresetsAreChosenByTheirListedNumber)
{
    statetest::writeText (at ("library/Factory Presets/A First.ktwx"), presetText ({}));
    statetest::writeText (at ("library/Factory Presets/B Second.ktwx"), presetText ({}));

    // Numbers count from 0, so of the two presets "1" is the second, B Second.
    const auto chosen =
        runTool ({ "render", "--preset", "1", "--notes", "60:0:0.1", "-o", at ("n.wav").getFullPathName() },
                 { factoryRoot ("library") });
    EXPECT_EQ (chosen.exitCode, 0) << chosen.err;
    EXPECT_TRUE (chosen.out.contains ("preset 'B Second'")) << chosen.out;

    const auto past =
        runTool ({ "render", "--preset", "2", "--notes", "60:0:0.1", "-o", at ("n2.wav").getFullPathName() },
                 { factoryRoot ("library") });
    // A well-formed number with no preset behind it gives 1, the code for a preset that cannot be
    // found, and not the 2 of a usage error.
    EXPECT_EQ (past.exitCode, 1);
    EXPECT_TRUE (past.err.contains ("numbered 0-1")) << past.err;
    EXPECT_FALSE (at ("n2.wav").exists());
}

TEST_F (EverydayUse, PresetColumnsStayAlignedForLongNames)
{
    statetest::writeText (at ("library/Factory Presets/Short.ktwx"), presetText ({}));
    statetest::writeText (at ("library/Factory Presets/A Much Longer Preset Name Than Any Column Allows.ktwx"),
                          presetText ({}));

    const auto run = runTool ({ "presets" }, { factoryRoot ("library") });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    juce::Array<int> sampleColumns, fileColumns;
    // Looks only at the preset rows: neither preset has a sample, so "no sample" marks them and
    // also gives the position of that column.
    for (const auto& line : run.lines())
        if (line.contains ("no sample"))
        {
            sampleColumns.add (line.indexOf ("no sample"));
            // The last column starts just after the last pair of spaces. In "ab  cd" the pair is
            // at 2, so the column is at 4. This relies on the file's path holding no double space.
            fileColumns.add (line.lastIndexOf ("  ") + 2);
        }

    // Needed before the comparisons: a juce::Array gives a default value for an index it does not
    // have, so two empty arrays would compare as equal.
    ASSERT_EQ (sampleColumns.size(), 2) << run.out;
    EXPECT_EQ (sampleColumns[0], sampleColumns[1]) << run.out;
    EXPECT_EQ (fileColumns[0], fileColumns[1]) << run.out;
}

TEST_F (EverydayUse, ASystemErrorIsASentenceNamingThePath)
{
    // Files cannot be created directly in /proc, not even by root, so the failure does not depend
    // on who runs the test.
    const auto run = runTool ({ "render", "--notes", "60:0:0.1", "-o", "/proc/o.wav" });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains ("cannot write '/proc/o.wav'")) << run.err;
    EXPECT_TRUE (run.err.contains ("in /proc")) << run.err;
    EXPECT_FALSE (run.err.contains ("No such") || run.err.contains ("Permission")) << "a raw errno text: " << run.err;

    // These texts go straight to errorAsSentence in this process, since a full disk or a read-only
    // file system is hard to stage for a real run.
    struct Case
    {
        const char* system;
        const char* sentence;
    };
    // The first two get wording of their own. The others mostly just lose their capital, except
    // that "I/O error" keeps its own, as an abbreviation, and an empty text still yields a
    // sentence.
    for (const auto& c : { Case { "No space left on device", "the disk is full" },
                           Case { "Read-only file system", "the file system is read-only" },
                           Case { "Permission denied", "permission denied" },
                           Case { "Input/output error", "input/output error" },
                           Case { "I/O error", "I/O error" },
                           Case { "", "the system gave no reason" } })
        EXPECT_EQ (render::errorAsSentence (c.system), c.sentence) << c.system;
}

//==============================================================================
// The standalone program without a display.

namespace
{
// Finds the standalone program from the tool's place, two folders up and then down through the
// artefacts folder. The first configuration in the list that has been built wins, so Release is
// preferred to Debug. If none has, the empty File returned fails existsAsFile and the test is
// skipped.
juce::File standaloneProgram()
{
    const auto build = toolrunner::findTool().getParentDirectory().getParentDirectory();
    for (const auto* config : { "Release", "Debug", "RelWithDebInfo", "MinSizeRel" })
    {
        const auto candidate =
            build.getChildFile ("Kettlewax_artefacts").getChildFile (config).getChildFile ("Standalone/Kettlewax");
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}
} // namespace

TEST_F (EverydayUse, TheStandaloneWithoutADisplaySaysSoInOneLine)
{
    const auto program = standaloneProgram();
    if (! program.existsAsFile())
        GTEST_SKIP() << "the standalone program has not been built";
    // With DISPLAY empty, X (and so JUCE) falls back to display :0.
    if (juce::File ("/tmp/.X11-unix/X0").exists())
        GTEST_SKIP() << "display :0 exists on this machine, so an empty DISPLAY still reaches one";

    // An empty variable, an absent one and one naming a display that is not expected to exist. The
    // first and last are prefixes to the program's call; the second is a command of its own, hence
    // its semicolon.
    for (const auto* environment : { "DISPLAY=", "unset DISPLAY;", "DISPLAY=:93127" })
    {
        const auto run = runScript (juce::String (environment) + " \"$TOOL\"", program);
        EXPECT_EQ (run.exitCode, 1) << environment << ": " << run.err;
        const auto lines = juce::StringArray::fromLines (run.err.trim());
        // Exactly one line, so toolkit messages or assertion text around the sentence would fail
        // the test.
        EXPECT_EQ (lines.size(), 1) << run.err;
        EXPECT_TRUE (run.err.contains ("display")) << run.err;
        // The sentence also has to name the command that works without a display.
        EXPECT_TRUE (run.err.contains ("kettlewax render")) << run.err;
    }

    // Help and version must be answered before anything tries to open a display, and so succeed
    // where the program itself cannot start.
    const auto help = runScript ("DISPLAY= \"$TOOL\" --help", program);
    EXPECT_EQ (help.exitCode, 0) << help.err;
    EXPECT_TRUE (help.out.startsWith ("usage: ")) << help.out;

    const auto version = runScript ("DISPLAY= \"$TOOL\" --version", program);
    EXPECT_EQ (version.exitCode, 0) << version.err;
    EXPECT_TRUE (version.out.trim().endsWith (JucePlugin_VersionString)) << version.out;
}
