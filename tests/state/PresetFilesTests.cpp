/*
 * Checks how presets are read from disk, chosen from a list, written back and requested from
 * another thread. Tests place files in redirected folders, create a processor, drive its
 * presetLibrary, and then read the outcome from hostState, parameterValues, sampleStore and
 * handOff. Files that should influence the starting preset must exist before the processor is
 * created, because it picks that preset while being made. Requests left in handOff take effect
 * only when the test serves them. The closing test loads stored presets and compares parameters,
 * names and audio with known values.
 */
#include "state/ContentFolders.h"
#include "state/GoldenFixtures.h"
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using statetest::installRawSample;
using statetest::makeSignal;
using statetest::writePreset;
using statetest::writeText;

// The id must be in the parameter table, because the lookup result is dereferenced directly.
float defaultOf (const char* id) { return findParameterSpec (id)->defaultValue; }

// GoogleTest builds a new fixture for each test, so no preset file carries over from one test to
// the next. The folders member exists before the test body runs and outlives the processors
// created there, which keeps their file access redirected throughout.
struct PresetFilesTest : ::testing::Test
{
    statetest::RedirectedFolders folders;

    // Call this after writing any files meant to affect the initial preset. A processor created
    // over folders without factory presets starts with currentPresetIndex at -1.
    std::unique_ptr<KettlewaxAudioProcessor> makeProcessor() { return testhelpers::makePreparedProcessor(); }

    /** Presets named "0" ... in the user folder, each with attack = 10 + its number. */
    void writeNumberedPresets (int count)
    {
        // With single-digit numbers the sorted list position equals the number, so after loading
        // index 2 a test can expect the name "2" and attack 12. Keep count at ten or below to
        // preserve that match.
        for (int i = 0; i < count; ++i)
            writePreset (folders.userPresets().getChildFile (juce::String (i) + ".ktwx"), 10.0f + (float) i);
    }

    // What the audio thread does for a program change or a stepping controller; the message
    // thread's timer notices.
    static void requestProgram (KettlewaxAudioProcessor& p, int program)
    {
        // An exchange overwrites whatever is still waiting, so several program changes before the
        // next service leave only the last one.
        partsOf (p).handOff.pendingProgram.exchange (program);
    }

    static void requestSteps (KettlewaxAudioProcessor& p, int steps)
    {
        // Steps are added rather than replaced: three requests of +1 leave 3 to be served as a
        // single move.
        partsOf (p).handOff.pendingPresetStep.fetch_add (steps);
    }
};
} // namespace

//==============================================================================
TEST_F (PresetFilesTest, ParametersComeFromAnyChildWithTheirIdAndAreSnapped)
{
    // The root tag and one child tag are deliberately unusual, because matching goes by the id
    // attribute alone. The values cover a missing value, one above its range, one below it, and
    // fractions for parameters that only take whole steps.
    const auto file = writeText (folders.scratch().getChildFile ("Snap.ktwx"),
                                 "<?xml version=\"1.0\"?>\n<Anything presetName=\"ignored\">"
                                 "<PARAM id=\"decay\"/>"
                                 "<PARAM id=\"sustain\" value=\"50\"/>"
                                 "<PARAM id=\"release\" value=\"99999\"/>"
                                 "<PARAM id=\"glide\" value=\"-5\"/>"
                                 "<PARAM id=\"mono\" value=\"0.7\"/>"
                                 "<PARAM id=\"fdMode\" value=\"0.2\"/>"
                                 "<OTHER id=\"cutoff\" value=\"20\"/>"
                                 "</Anything>");

    auto processor = makeProcessor();
    // These three have no child in the file. Moving them first means the load has to put them back
    // itself, so a loader that skipped missing ids would be noticed.
    for (auto* id : { ParamIDs::attack, ParamIDs::pbend, ParamIDs::master })
        testhelpers::setParameter (*processor, id, findParameterSpec (id)->minimum + 1.0f);

    ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetFile (file, false));

    struct Expectation
    {
        const char* id;
        float value;
    };
    // Out-of-range values stop at the nearest limit: 99999 becomes 8000 for release and -5 becomes
    // 0 for glide. Switch-like parameters round to the nearest step, so 0.7 gives 1 and 0.2 gives
    // 0. The cutoff entry shows that a child tagged OTHER still counts.
    const Expectation expectations[] {
        { ParamIDs::attack, defaultOf (ParamIDs::attack) }, // no child: default
        { ParamIDs::decay, 1.0f }, // child without value: range minimum
        { ParamIDs::sustain, 50.0f },
        { ParamIDs::release, 8000.0f },
        { ParamIDs::glide, 0.0f },
        { ParamIDs::mono, 1.0f },
        { ParamIDs::fdMode, 0.0f },
        { ParamIDs::cutoff, 20.0f },
        { ParamIDs::pbend, 0.0f },
        { ParamIDs::master, defaultOf (ParamIDs::master) },
    };

    // Each value is held in three places that a load must keep in agreement: the parameterValues
    // lookup, the parameter object and the live state tree. Checking just one would miss a load
    // that updated only part of them.
    for (auto& e : expectations)
    {
        EXPECT_NEAR (partsOf (*processor).parameterValues.get (e.id), e.value, 1.0e-3f) << e.id;

        // getValue returns the normalised 0 to 1 position, so it is converted back to the
        // parameter's own range before comparing.
        auto* parameter = partsOf (*processor).parameters.getParameter (e.id);
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), e.value, 1.0e-3f)
            << e.id << " (parameter object)";
        EXPECT_NEAR (
            (float) partsOf (*processor).parameters.state.getChildWithProperty ("id", e.id).getProperty ("value"),
            e.value,
            1.0e-3f)
            << e.id << " (live tree)";
    }

    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "Snap")
        << "the name comes from the file, not the attribute";
    // Edits through setParameter raise this flag, so the load must leave it cleared despite the
    // three changes made beforehand.
    EXPECT_FALSE (partsOf (*processor).handOff.presetModified.load());
}

TEST_F (PresetFilesTest, ApplyingParametersDoesNotMarkTheSoundModified)
{
    auto processor = makeProcessor();
    // Starting from a known false means that a true afterwards can only come from applying the
    // tree.
    partsOf (*processor).handOff.presetModified.store (false);

    juce::ValueTree tree ("PARAMS");
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", ParamIDs::attack, nullptr);
    child.setProperty ("value", 321.0, nullptr);
    tree.appendChild (child, nullptr);

    partsOf (*processor).presetLibrary.applyPresetParameters (tree);
    EXPECT_NEAR (partsOf (*processor).parameterValues.get (ParamIDs::attack), 321.0f, 1.0e-3f);
    EXPECT_FALSE (partsOf (*processor).handOff.presetModified.load());

    // The copied state must carry the new value too, otherwise the sound heard and the state
    // handed out would differ.
    auto saved = partsOf (*processor).parameters.copyState();
    EXPECT_NEAR ((float) saved.getChildWithProperty ("id", ParamIDs::attack).getProperty ("value"), 321.0f, 1.0e-3f);
}

TEST_F (PresetFilesTest, LoadingSetsSkinNameAndFileAndRejectsBrokenFiles)
{
    // One preset has a skin and lives in the user folder, one has none and lives in a factory
    // subfolder, and the third is malformed XML because a new tag opens before the first is
    // closed.
    const auto user = writePreset (folders.userPresets().getChildFile ("Mine.ktwx"), 20.0f, "skin=\"Night\"");
    const auto factory = writePreset (folders.factoryPresets().getChildFile ("Keys/Theirs.ktwx"), 30.0f);
    const auto broken = writeText (folders.userPresets().getChildFile ("Broken.ktwx"), "<PARAMS <PARAM");

    auto processor = makeProcessor();
    // skinVersion goes up by exactly one per successful load here. The local copy is incremented
    // inside each comparison to stay in step with it.
    int version = partsOf (*processor).hostState.skinVersion.load();

    ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetFile (user, false));
    EXPECT_EQ (partsOf (*processor).hostState.getSkin(), "Night");
    EXPECT_EQ (partsOf (*processor).hostState.getPresetFile(), user.getFullPathName());
    EXPECT_EQ (partsOf (*processor).hostState.skinVersion.load(), ++version);

    // Passing true marks the file as a factory preset, for which the recorded preset file is
    // empty. The earlier user path must therefore be cleared, as must the skin "Night".
    ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetFile (factory, true));
    EXPECT_EQ (partsOf (*processor).hostState.getSkin(), juce::String()) << "no skin attribute: the built-in look";
    EXPECT_EQ (partsOf (*processor).hostState.getPresetFile(), juce::String());
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "Theirs");
    EXPECT_EQ (partsOf (*processor).hostState.skinVersion.load(), ++version);

    // This edit makes a half-done load visible. If either failing call below reset anything,
    // attack would leave 99, the name would change or the modified flag would drop.
    testhelpers::setParameter (*processor, ParamIDs::attack, 99.0f);
    EXPECT_FALSE (partsOf (*processor).presetLibrary.loadPresetFile (broken, false));
    EXPECT_FALSE (
        partsOf (*processor).presetLibrary.loadPresetFile (folders.userPresets().getChildFile ("Missing.ktwx"), false));
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "Theirs");
    EXPECT_NEAR (partsOf (*processor).parameterValues.get (ParamIDs::attack), 99.0f, 1.0e-3f);
    EXPECT_TRUE (partsOf (*processor).handOff.presetModified.load());
}

TEST_F (PresetFilesTest, ListPositionsDecideFactoryOrUserFile)
{
    // Factory presets come before user presets in the combined list, so Soft is position 0 and
    // Mine is position 1.
    writePreset (folders.factoryPresets().getChildFile ("Pads/Soft.ktwx"));
    const auto mine = writePreset (folders.userPresets().getChildFile ("Mine.ktwx"));

    auto processor = makeProcessor();
    ASSERT_EQ (partsOf (*processor).presetLibrary.getPresetCount(), 2);

    // The second argument is the direction in which to keep looking if the preset at that position
    // cannot be loaded. It has no effect here because both files are valid.
    ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetAt (1, +1));
    EXPECT_EQ (partsOf (*processor).hostState.getPresetFile(), mine.getFullPathName());
    EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), 1);

    ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetAt (0, +1));
    EXPECT_EQ (partsOf (*processor).hostState.getPresetFile(), juce::String());
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "Soft");

    // A direct position is clamped, not wrapped: 17 becomes 1 and -3 becomes 0 in this list of
    // two. Only stepping wraps around.
    ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetAt (17, +1)) << "beyond the list: the last one";
    EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), 1);
    ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetAt (-3, +1));
    EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), 0);
}

TEST_F (PresetFilesTest, SteppingWrapsAndStartsAtEitherEndWhenNothingIsLoaded)
{
    writeNumberedPresets (3);

    struct Case
    {
        int start;
        int delta;
        int expected;
    };
    // With three presets, 0 by +4 gives 4 modulo 3 = 1, and 0 by -4 wraps to 2. With nothing
    // loaded, forward steps count from -1, so +2 gives 1, while backward steps count from the
    // list's end, so -1 gives 3 - 1 = 2 and -3 gives 0. Plain modulo from -1 would give 1 and 2
    // for those backward cases. A step of 0 succeeds and stays put.
    const Case cases[] { { -1, +1, 0 }, { -1, -1, 2 }, { -1, +2, 1 }, { -1, -3, 0 }, { 2, +1, 0 },
                         { 0, -1, 2 },  { 0, +4, 1 },  { 0, -4, 2 },  { 1, 0, 1 } };

    for (auto& c : cases)
    {
        auto processor = makeProcessor();
        // User presets exist, but none is loaded at startup because there is no factory preset,
        // which gives the cases with start -1 their precondition.
        ASSERT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), -1);
        if (c.start >= 0)
        {
            ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetAt (c.start, +1));
        }

        EXPECT_TRUE (partsOf (*processor).presetLibrary.stepPreset (c.delta));
        EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), c.expected)
            << "from " << c.start << " by " << c.delta;
        // Attack is 10 plus the file's number, so this proves that the matching file was really
        // applied and not just that the index moved.
        EXPECT_NEAR (partsOf (*processor).parameterValues.get (ParamIDs::attack), 10.0f + (float) c.expected, 1.0e-3f);
    }
}

TEST_F (PresetFilesTest, SteppingSkipsABrokenPresetInEitherDirection)
{
    writePreset (folders.userPresets().getChildFile ("A.ktwx"), 10.0f);
    // The unreadable file still takes a place in the list: A is 0, B is 1 and C is 2. Skipping
    // happens on loading, not on listing.
    writeText (folders.userPresets().getChildFile ("B.ktwx"), "this is not XML");
    writePreset (folders.userPresets().getChildFile ("C.ktwx"), 12.0f);

    auto processor = makeProcessor();
    ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetAt (0, +1));

    ASSERT_TRUE (partsOf (*processor).presetLibrary.stepPreset (+1));
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "C");
    EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), 2);

    // From 2 a step back reaches the broken entry at 1 and carries on in the same direction to 0.
    ASSERT_TRUE (partsOf (*processor).presetLibrary.stepPreset (-1));
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "A");
    EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), 0);

    // Position 1 is the broken file, so the direction decides the result: -1 leads to A, where +1
    // would lead to C.
    ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetAt (1, -1));
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "A");
}

TEST_F (PresetFilesTest, NothingLoadsWhenEveryPresetIsBrokenOrNoneExists)
{
    auto processor = makeProcessor();
    EXPECT_EQ (partsOf (*processor).presetLibrary.getPresetCount(), 0);
    EXPECT_FALSE (partsOf (*processor).presetLibrary.stepPreset (+1));
    EXPECT_FALSE (partsOf (*processor).presetLibrary.loadPresetAt (0, +1));

    // With two files listed and neither readable, the search has to end after trying them instead
    // of circling forever, and the index must remain -1.
    writeText (folders.userPresets().getChildFile ("X.ktwx"), "nope");
    writeText (folders.userPresets().getChildFile ("Y.ktwx"), "<also nope");
    EXPECT_FALSE (partsOf (*processor).presetLibrary.loadPresetAt (1, -1));
    EXPECT_FALSE (partsOf (*processor).presetLibrary.stepPreset (-1));
    EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), -1);
}

TEST_F (PresetFilesTest, InitialPresetIsTheSquenkThenTheFirstFactoryPreset)
{
    struct Case
    {
        bool withSquenk;
        bool withOthers;
        const char* expectedName;
    };
    // The order of preference is the named factory preset, then the first factory preset, then the
    // plain initial state. The first case has both kinds of factory preset present, to show that
    // the named one wins over an earlier entry.
    const Case cases[] { { true, true, "Bass - 303 Squenk" },
                         { false, true, "First" },
                         { false, false, "init - load a preset or sample" } };

    for (auto& c : cases)
    {
        // All cases share one fixture, so both folders are emptied first; otherwise files from the
        // previous case would change the choice.
        folders.factoryPresets().deleteRecursively();
        folders.userPresets().deleteRecursively();
        if (c.withOthers)
        {
            writePreset (folders.factoryPresets().getChildFile ("Aaa/First.ktwx"), 11.0f);
            writePreset (folders.factoryPresets().getChildFile ("Aaa/Second.ktwx"), 12.0f);
        }
        if (c.withSquenk)
            writePreset (folders.factoryPresets().getChildFile ("Bass/Bass - 303 Squenk.ktwx"), 33.0f, "skin=\"Acid\"");
        // A user preset is present in every case and must not be chosen, not even in the last case
        // where it is the only preset on disk.
        writePreset (folders.userPresets().getChildFile ("Aardvark.ktwx"), 44.0f);

        auto processor = makeProcessor();
        EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), c.expectedName);
        EXPECT_FALSE (partsOf (*processor).handOff.presetModified.load());
        EXPECT_EQ (partsOf (*processor).hostState.getPresetFile(), juce::String());

        const auto list = listAllPresets();
        // The expected index is looked up by full path instead of being written as a number, since
        // it depends on how the list is ordered. Without factory presets nothing is loaded, hence
        // -1.
        const int expectedIndex =
            c.withOthers ? list.indexOf (
                c.withSquenk ? folders.factoryPresets().getChildFile ("Bass/Bass - 303 Squenk.ktwx").getFullPathName()
                             : folders.factoryPresets().getChildFile ("Aaa/First.ktwx").getFullPathName())
                         : -1;
        EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), expectedIndex) << c.expectedName;
        // The skin and attack value exist only in the file, so they show that its contents were
        // applied and not just its name.
        if (c.withSquenk)
        {
            EXPECT_EQ (partsOf (*processor).hostState.getSkin(), "Acid");
            EXPECT_NEAR (partsOf (*processor).parameterValues.get (ParamIDs::attack), 33.0f, 1.0e-3f);
        }
    }
}

//==============================================================================
TEST_F (PresetFilesTest, SavedFileIsIndentedXmlWithoutPitchBend)
{
    auto processor = makeProcessor();
    // The bend is moved off zero so that its absence from the saved file cannot be put down to it
    // being at rest.
    testhelpers::setParameter (*processor, ParamIDs::pbend, 5.0f);
    testhelpers::setParameter (*processor, ParamIDs::attack, 250.0f);
    partsOf (*processor).hostState.setSkin ("Night");
    // This name must be replaced by the one taken from the target file, which the presetName check
    // below confirms.
    partsOf (*processor).hostState.setPresetName ("Before");

    const auto file = userPresetsFolder().getChildFile ("Bent.ktwx");
    ASSERT_TRUE (partsOf (*processor).presetLibrary.savePresetTo (file));

    const auto text = file.loadFileAsString();
    // The raw text is checked before parsing, because the parser would hide line endings and
    // indentation. Lines end in CR LF and children are indented by two spaces.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n  <PARAM"));
    EXPECT_FALSE (text.contains ("pbend"));

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));
    // Every parameter but the bend, in the table's order.
    juce::StringArray expectedIds;
    for (const auto& spec : parameterTable())
        if (juce::String (spec.id) != ParamIDs::pbend)
            expectedIds.add (spec.id);
    // The counts must match before the loop, which uses the same index for both lists.
    ASSERT_EQ (xml->getNumChildElements(), expectedIds.size());
    for (int i = 0; i < xml->getNumChildElements(); ++i)
        EXPECT_EQ (xml->getChildElement (i)->getStringAttribute ("id"), expectedIds[i]);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Bent");
    EXPECT_EQ (xml->getStringAttribute ("skin"), "Night");
    // The preset's own path is not stored in the file.
    EXPECT_FALSE (xml->hasAttribute ("presetFile"));
    EXPECT_TRUE (xml->hasAttribute ("sampleDataEnc")) << "the built-in tone is short enough to embed";

    // A second processor has none of the edits made above, so attack 250 can only come from the
    // file. The bend has no child there and so falls back to 0.
    auto fresh = makeProcessor();
    ASSERT_TRUE (partsOf (*fresh).presetLibrary.loadPresetFile (file, false));
    EXPECT_NEAR (partsOf (*fresh).parameterValues.get (ParamIDs::pbend), 0.0f, 1.0e-6f);
    EXPECT_NEAR (partsOf (*fresh).parameterValues.get (ParamIDs::attack), 250.0f, 1.0e-3f);
}

TEST_F (PresetFilesTest, SavingRecordsTheNewNameButKeepsTheListPosition)
{
    writeNumberedPresets (2);
    auto processor = makeProcessor();
    ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetAt (1, +1));
    // The edit raises the modified flag, so that the save has something to clear.
    testhelpers::setParameter (*processor, ParamIDs::attack, 70.0f);
    ASSERT_TRUE (partsOf (*processor).handOff.presetModified.load());

    const auto file = folders.userPresets().getChildFile ("Renamed.ktwx");
    ASSERT_TRUE (partsOf (*processor).presetLibrary.savePresetTo (file));
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "Renamed");
    EXPECT_EQ (partsOf (*processor).hostState.getPresetFile(), file.getFullPathName());
    EXPECT_FALSE (partsOf (*processor).handOff.presetModified.load());
    // Saving does not move the position to the new file. Further steps therefore continue from
    // preset "1", even though the recorded name and path are those of "Renamed".
    EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), 1);
}

TEST_F (PresetFilesTest, AFailedSaveIsReportedAndChangesNothing)
{
    auto processor = makeProcessor();
    const auto existing = writePreset (folders.userPresets().getChildFile ("Keep.ktwx"), 12.0f);
    ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetFile (existing, false));
    // With an unsaved edit pending, a failed save that wrongly cleared the modified flag would
    // show up.
    testhelpers::setParameter (*processor, ParamIDs::attack, 70.0f);

    const auto folderInTheWay = folders.userPresets().getChildFile ("Folder.ktwx");
    // Creating the inner file also creates Folder.ktwx as a directory, so the target name is taken
    // by a folder that is not empty.
    folderInTheWay.getChildFile ("inside.txt").create();

    // Two ways to fail: the parent folder does not exist, and saving does not create it; or the
    // target path is already a directory.
    const juce::File targets[] { folders.scratch().getChildFile ("no/such/folder/X.ktwx"), folderInTheWay };
    for (auto& target : targets)
    {
        EXPECT_FALSE (partsOf (*processor).presetLibrary.savePresetTo (target)) << target.getFullPathName();
        EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "Keep");
        EXPECT_EQ (partsOf (*processor).hostState.getPresetFile(), existing.getFullPathName());
        EXPECT_TRUE (partsOf (*processor).handOff.presetModified.load());
    }

    // The failed save must not have deleted the folder in order to replace it.
    EXPECT_TRUE (folderInTheWay.getChildFile ("inside.txt").existsAsFile());
    // The search is not recursive and counts files only, so Folder.ktwx is left out and Keep.ktwx
    // is the single match.
    EXPECT_EQ (folders.userPresets().findChildFiles (juce::File::findFiles, false).size(), 1)
        << "no temporary files left";

    // After the failures a save to a valid path still works, and it overwrites the old attack of
    // 12 with the edited 70.
    ASSERT_TRUE (partsOf (*processor).presetLibrary.savePresetTo (existing));
    auto xml = juce::parseXML (existing);
    EXPECT_NEAR ((float) xml->getChildByAttribute ("id", ParamIDs::attack)->getDoubleAttribute ("value"),
                 70.0f,
                 1.0e-3f);
}

TEST_F (PresetFilesTest, ALongSampleIsCopiedBesideThePresetAndFoundFromThere)
{
    // This is 40 seconds at 2000 Hz, or 80000 samples: too long to be embedded, while the low rate
    // keeps the file small.
    const int length = 40 * 2000;
    const auto signal = makeSignal (1, length, 2000.0, 100.0);
    const auto source = folders.scratch().getChildFile ("elsewhere/Long Drone.wav");
    ASSERT_TRUE (statetest::writeWav (source, signal, 2000.0));

    auto processor = makeProcessor();
    installRawSample (*processor, signal, 2000.0, "Long Drone");
    // Saving records this path in the preset and copies the file it names.
    partsOf (*processor).sampleStore.setSamplePath (source.getFullPathName());

    const auto presetFolder = folders.userPresets().getChildFile ("Drones");
    // The folder is made here because savePresetTo fails when the parent is missing.
    presetFolder.createDirectory();
    const auto preset = presetFolder.getChildFile ("Drone.ktwx");
    ASSERT_TRUE (partsOf (*processor).presetLibrary.savePresetTo (preset));

    auto xml = juce::parseXML (preset);
    ASSERT_NE (xml, nullptr);
    // A long sample is stored by reference in two forms: the absolute path of the original and a
    // path relative to the preset's own folder.
    EXPECT_FALSE (xml->hasAttribute ("sampleDataEnc"));
    EXPECT_EQ (xml->getStringAttribute ("samplePath"), source.getFullPathName());
    EXPECT_EQ (xml->getStringAttribute ("sampleRel"), "Samples/Long Drone.wav");
    EXPECT_TRUE (presetFolder.getChildFile ("Samples/Long Drone.wav").hasIdenticalContentTo (source));

    // Move the preset with its Samples folder and lose the original.
    const auto moved = folders.scratch().getChildFile ("moved");
    ASSERT_TRUE (presetFolder.moveFileTo (moved));
    // With the original gone the absolute path leads nowhere, so the load has to resolve sampleRel
    // against the preset's new location.
    ASSERT_TRUE (source.deleteFile());

    auto fresh = makeProcessor();
    ASSERT_TRUE (partsOf (*fresh).presetLibrary.loadPresetFile (moved.getChildFile ("Drone.ktwx"), false));
    EXPECT_EQ (partsOf (*fresh).sampleStore.getSampleName(), "Long Drone");
    // The loaded buffer holds one sample more than the source, so 80000 becomes 80001.
    EXPECT_EQ (partsOf (*fresh).sampleStore.getLoadedSample()->buffer.getNumSamples(), length + 1);
    // The stored path now names the copy that was found, not the lost original.
    EXPECT_EQ (partsOf (*fresh).sampleStore.getSamplePath(),
               moved.getChildFile ("Samples/Long Drone.wav").getFullPathName());
}

TEST_F (PresetFilesTest, ADifferentSampleOfTheSameNameIsNeverReused)
{
    // 31 seconds at 1000 Hz is long enough for the sample to be copied instead of embedded.
    const int length = 31 * 1000;
    const auto source = folders.scratch().getChildFile ("Pad.wav");
    const auto signal = makeSignal (1, length, 1000.0);
    ASSERT_TRUE (statetest::writeWav (source, signal, 1000.0));

    const auto samples = folders.userPresets().getChildFile ("Samples");
    // A different, shorter sound already occupies the name that the copy would normally take.
    ASSERT_TRUE (statetest::writeWav (samples.getChildFile ("Pad.wav"), makeSignal (1, 500, 1000.0, 50.0), 1000.0));

    auto processor = makeProcessor();
    installRawSample (*processor, signal, 1000.0, "Pad");
    partsOf (*processor).sampleStore.setSamplePath (source.getFullPathName());

    // The first save finds Pad.wav with other content and creates "Pad (2).wav". The second must
    // recognise that copy by its content and refer to it again, not go on to "(3)".
    for (auto* name : { "First.ktwx", "Second.ktwx" })
    {
        const auto preset = folders.userPresets().getChildFile (name);
        ASSERT_TRUE (partsOf (*processor).presetLibrary.savePresetTo (preset));
        EXPECT_EQ (juce::parseXML (preset)->getStringAttribute ("sampleRel"), "Samples/Pad (2).wav") << name;
    }

    EXPECT_TRUE (samples.getChildFile ("Pad (2).wav").hasIdenticalContentTo (source));
    EXPECT_FALSE (samples.getChildFile ("Pad (3).wav").exists()) << "an identical copy is reused";
    EXPECT_FALSE (samples.getChildFile ("Pad.wav").hasIdenticalContentTo (source)) << "the other sound is left alone";

    // The same sound already there under its own name is simply used.
    const auto other = folders.scratch().getChildFile ("other presets");
    ASSERT_TRUE (other.getChildFile ("Samples").createDirectory());
    ASSERT_TRUE (source.copyFileTo (other.getChildFile ("Samples/Pad.wav")));
    // Here Pad.wav is already identical to the source, so no numbered copy is needed and the
    // folder still holds a single file.
    ASSERT_TRUE (partsOf (*processor).presetLibrary.savePresetTo (other.getChildFile ("Third.ktwx")));
    EXPECT_EQ (juce::parseXML (other.getChildFile ("Third.ktwx"))->getStringAttribute ("sampleRel"), "Samples/Pad.wav");
    EXPECT_EQ (other.getChildFile ("Samples").findChildFiles (juce::File::findFiles, false).size(), 1);
}

//==============================================================================
TEST_F (PresetFilesTest, ProgramChangesCollapseToTheLastAndClampToTheList)
{
    writeNumberedPresets (5);
    auto processor = makeProcessor();

    // Since each load raises skinVersion by one, it serves as a load counter in this test.
    int version = partsOf (*processor).hostState.skinVersion.load();
    requestProgram (*processor, 0);
    requestProgram (*processor, 3);
    requestProgram (*processor, 2);
    ASSERT_TRUE (testhelpers::serveHandedOffPresetRequests (*processor));
    EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), 2);
    EXPECT_EQ (partsOf (*processor).hostState.skinVersion.load(), version + 1) << "only the last program change loads";

    // There are five presets, so 99 is clamped to the last index, 4.
    requestProgram (*processor, 99);
    ASSERT_TRUE (testhelpers::serveHandedOffPresetRequests (*processor));
    EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), 4);
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "4");

    // Asking again for what is loaded does nothing: the edit survives.
    testhelpers::setParameter (*processor, ParamIDs::attack, 77.0f);
    version = partsOf (*processor).hostState.skinVersion.load();
    requestProgram (*processor, 4);
    // This replaces the waiting 4, so 1000 is what gets served. It clamps to 4, which is already
    // loaded, so the comparison with the current preset has to come after clamping; otherwise the
    // edit to attack would be lost.
    requestProgram (*processor, 1000);
    ASSERT_TRUE (testhelpers::serveHandedOffPresetRequests (*processor));
    EXPECT_EQ (partsOf (*processor).hostState.skinVersion.load(), version);
    EXPECT_TRUE (partsOf (*processor).handOff.presetModified.load());
    EXPECT_NEAR (partsOf (*processor).parameterValues.get (ParamIDs::attack), 77.0f, 1.0e-3f);
}

TEST_F (PresetFilesTest, PresetStepsAddUpBeforeTheMessageThreadRuns)
{
    writeNumberedPresets (5);
    auto processor = makeProcessor();
    ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetAt (0, +1));

    const int version = partsOf (*processor).hostState.skinVersion.load();
    requestSteps (*processor, +1);
    requestSteps (*processor, +1);
    requestSteps (*processor, +1);
    // The three steps are served as one move from 0 to 3. The version rises by only one, so
    // presets 1 and 2 are not loaded on the way.
    ASSERT_TRUE (testhelpers::serveHandedOffPresetRequests (*processor));
    EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), 3);
    EXPECT_EQ (partsOf (*processor).hostState.skinVersion.load(), version + 1);

    requestSteps (*processor, -1);
    requestSteps (*processor, -1);
    requestSteps (*processor, -1);
    requestSteps (*processor, -1);
    ASSERT_TRUE (testhelpers::serveHandedOffPresetRequests (*processor));
    EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), 4) << "3 - 4 wraps to the end";
}

TEST_F (PresetFilesTest, ProgramChangeWithAnEmptyListIsDropped)
{
    auto processor = makeProcessor();
    requestProgram (*processor, 3);
    requestSteps (*processor, 2);
    ASSERT_TRUE (testhelpers::serveHandedOffPresetRequests (*processor));
    EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), -1);
    // Both requests are consumed even though nothing could be loaded, returning to their idle
    // values of -1 and 0. Left pending, they would take effect later, once presets appeared.
    EXPECT_EQ (partsOf (*processor).handOff.pendingProgram.load(), -1);
    EXPECT_EQ (partsOf (*processor).handOff.pendingPresetStep.load(), 0);
}

TEST_F (PresetFilesTest, MidiProgramChangesAndSteppingControllersSelectPresets)
{
    writeNumberedPresets (5);
    auto processor = makeProcessor();

    // Both messages arrive before the service, on different channels, and the last one wins. The
    // program number is used directly as the zero-based list index.
    ASSERT_TRUE (statetest::sendMidiAndPump (
        *processor,
        { juce::MidiMessage::programChange (1, 1), juce::MidiMessage::programChange (3, 3) }));
    EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), 3);

    const auto next = juce::MidiMessage::controllerEvent (1, 116, 127);
    // Controller 116 steps forward on a high value, and the 63 in between does not count. The
    // three messages thus make two steps: 3 + 2 = 5, which wraps to 0.
    ASSERT_TRUE (
        statetest::sendMidiAndPump (*processor, { next, juce::MidiMessage::controllerEvent (1, 116, 63), next }));
    EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), 0)
        << "two steps forward from 3 of 5 wrap to 0";

    // Controller 117 steps backward, and 64 is already high enough to count. From 0 the step wraps
    // to 4.
    ASSERT_TRUE (statetest::sendMidiAndPump (*processor, { juce::MidiMessage::controllerEvent (2, 117, 64) }));
    EXPECT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), 4);
}

//==============================================================================
TEST (GoldenFixtures, SavedPresetsStillLoadTheSameSound)
{
    // This test does not use the fixture, so it redirects the folders itself, before any processor
    // is created.
    statetest::RedirectedFolders folders;

    struct Case
    {
        juce::File file;
        const char* sampleName;
        int length;
        double rate;
        bool embedded;
    };
    // The two cases cover both ways of storing audio: inside the preset, and in a separate file
    // found through sampleRel.
    const Case cases[] { { golden::embeddedPreset(), "golden-tone", golden::shortLength, golden::shortRate, true },
                         { golden::longPreset(), "golden-long", golden::longLength, golden::longRate, false } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        auto xml = juce::parseXML (c.file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->hasAttribute ("sampleDataEnc"), c.embedded);
        EXPECT_EQ (xml->hasAttribute ("sampleRel"), ! c.embedded);
        EXPECT_EQ (xml->getChildByAttribute ("id", ParamIDs::pbend), nullptr);

        auto processor = testhelpers::makePreparedProcessor();
        // The stored presets have no bend child, so the load must bring this back from 3 to the
        // expected value.
        testhelpers::setParameter (*processor, ParamIDs::pbend, 3.0f);
        ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetFile (c.file, true));

        for (auto& spec : parameterTable())
            EXPECT_NEAR (partsOf (*processor).parameterValues.get (spec.id), golden::expectedValue (spec), 1.0e-3f)
                << spec.id;

        EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), c.file.getFileNameWithoutExtension());
        EXPECT_EQ (partsOf (*processor).hostState.getSkin(), "Night");
        EXPECT_EQ (partsOf (*processor).sampleStore.getSampleName(), c.sampleName);
        EXPECT_DOUBLE_EQ (partsOf (*processor).sampleStore.getLoadedSample()->sourceSampleRate, c.rate);
        // As elsewhere, the buffer is one sample longer than the source. A mismatch stops the test
        // here, before the audio comparison that relies on the length.
        ASSERT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->buffer.getNumSamples(), c.length + 1);

        const auto expected = c.embedded ? golden::shortSample() : golden::longSample();
        // The comparison is given the source length, not the buffer size, and allows a small error
        // instead of demanding identical samples.
        EXPECT_LT (
            statetest::shapeError (expected, partsOf (*processor).sampleStore.getLoadedSample()->buffer, c.length),
            1.0e-4);
    }
}
