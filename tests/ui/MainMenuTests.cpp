/*
 * Pins down a popup menu of actions, presets and skins, and what choosing one of its ids does to
 * the processor. The build tests lay out files in redirected folders, flatten the finished menu
 * into one string and compare it whole, so order, ids, ticks and separators are checked together.
 * The result tests hand an id straight to the handler and look at the processor's state and at
 * which callbacks ran; the editor tests take the same route through an open editor. The redirected
 * folders are declared first in a test, so they are in place before a menu, processor or editor is
 * made and are destroyed last.
 */
#include "ui/MainMenu.h"
#include "state/ContentFolders.h"
#include "support/TestHelpers.h"
#include "state/StateTestSupport.h"
#include "ui/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** Redirected content folders, with the skin folders too. */
struct RedirectedContent : statetest::RedirectedFolders
{
    // The user skin folder lies inside the user preset folder, which the menu also scans for
    // presets. The skin cases therefore also show that a folder holding only skin files adds no
    // preset submenu.
    juce::File factorySkins() const { return factoryRoot().getChildFile ("Skins"); }
    juce::File userSkins() const { return userPresets().getChildFile ("Skins"); }
};

using statetest::writePreset;

// The content is a bare "x", so this suits tests where only the file name counts, and a .ktwx file
// written this way serves as a preset that cannot be loaded. A failed ASSERT here marks the test
// as failed but returns only from this helper, not from the calling test.
void writeFile (const juce::File& file)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("x"));
}

/** The menu as one line of text: "id text" items, "+" before a ticked one, "--" for a
    separator, "Name{...}" for a submenu, "!" before a disabled item. */
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray parts;

    // The iterator stays on this level of the menu; submenus are reached by the recursive call
    // below, which puts their items between the braces.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        juce::String part = item.isEnabled ? "" : "!";

        // The tick goes in front of the id, so a ticked default skin reads "+59999 (Default)".
        // After a "!" it would still come second.
        if (item.isTicked)
            part << "+";

        if (item.isSeparator)
            part << "--";
        else if (item.subMenu != nullptr)
            part << item.text << "{" << describe (*item.subMenu) << "}";
        else
            part << item.itemID << " " << item.text;

        parts.add (part);
    }

    // Bars stand only between items, so a test can search for "|5 ...|" to match an item that has
    // neither mark in front of it.
    return parts.joinIntoString ("|");
}

// Id 4 belongs to no item. The text ends with the separator that closes the actions, so whatever
// follows, presets or the skin menu, starts right after it.
const juce::String topItems =
    "1 Load sample (wav/aif)...|2 Save preset...|3 Open preset folder|5 High quality (band-limited)|--";
// The leading separator divides the presets from the skin menu. It is there only when presets are
// listed; without them the tests append "Skin{...}" directly to topItems.
const juce::String plainSkinMenu = "--|Skin{+59999 (Default)}";

// One finished menu with the two lists that give its ids meaning: id 100 + k stands for files[k]
// and id 60000 + k for skins[k].
struct Built
{
    juce::String text;
    juce::Array<juce::File> files;
    juce::StringArray skins;
};

Built buildMenu (const juce::String& currentSkin = {})
{
    Built built;
    built.files.add (juce::File ("/stale/entry.ktwx")); // the last menu's files must not survive
    // build fills both lists through its arguments, so they have to be read after this call. No
    // quality flag is passed, which leaves item 5 unticked, as topItems expects.
    const auto menu = MainMenu::build (currentSkin, built.files, built.skins);
    built.text = describe (menu);
    return built;
}

// Full paths make the menu's files comparable with listAllPresets(), in content and in order. The
// order matters because a chosen preset id is used as a position in the preset list.
juce::StringArray pathsOf (const juce::Array<juce::File>& files)
{
    juce::StringArray paths;

    for (const auto& file : files)
        paths.add (file.getFullPathName());

    return paths;
}
} // namespace

//==============================================================================
TEST (MainMenu, WithoutAFactoryFolderUserPresetsStartAtId100)
{
    RedirectedContent content;
    writePreset (content.userPresets().getChildFile ("Lead.ktwx"));
    writePreset (content.userPresets().getChildFile ("bass.ktwx"));

    const auto built = buildMenu();

    // "bass" precedes "Lead" because sorting ignores case; a plain character comparison would put
    // the capital L first.
    EXPECT_EQ (built.text, topItems + "|100 bass|101 Lead|" + plainSkinMenu);
    EXPECT_EQ (pathsOf (built.files), listAllPresets());
}

TEST (MainMenu, WithNothingAnywhereOnlyTheActionsAndDefaultSkinRemain)
{
    RedirectedContent content;

    const auto built = buildMenu();

    EXPECT_EQ (built.text, topItems + "|Skin{+59999 (Default)}") << "no doubled separator";
    EXPECT_TRUE (built.files.isEmpty());
    EXPECT_TRUE (content.userPresets().isDirectory()) << "the user folder is created when missing";
}

TEST (MainMenu, FactoryPresetsComeFirstAsASubmenuAndIdsFollowTheListOrder)
{
    RedirectedContent content;
    writePreset (content.factoryPresets().getChildFile ("keys").getChildFile ("Organ.ktwx"));
    writePreset (content.factoryPresets().getChildFile ("Bass").getChildFile ("Sub.ktwx"));
    writePreset (content.factoryPresets().getChildFile ("Bass").getChildFile ("Acid").getChildFile ("303.ktwx"));
    writePreset (content.factoryPresets().getChildFile ("Zed.ktwx"));
    writePreset (content.userPresets().getChildFile ("Mine").getChildFile ("b.ktwx"));
    writePreset (content.userPresets().getChildFile ("a.ktwx"));
    writePreset (content.userPresets().getChildFile ("A2.ktwx"));

    const auto built = buildMenu();

    // Numbering runs depth first, with folders ahead of files on each level: Bass/Acid/303 gets
    // 100, Bass/Sub 101, keys/Organ 102 and Zed 103. The user's presets carry on at 104 and sit
    // directly in the menu, not in a submenu of their own. "a" comes before "A2" because case is
    // ignored.
    EXPECT_EQ (built.text,
               topItems + "|Factory{Bass{Acid{100 303}|101 Sub}|keys{102 Organ}|103 Zed}|--"
                   + "|Mine{104 b}|105 a|106 A2|" + plainSkinMenu);
    EXPECT_EQ (pathsOf (built.files), listAllPresets());
}

TEST (MainMenu, SamplesFoldersAreNeverListedWhateverTheirCase)
{
    RedirectedContent content;
    // The three folders cover both roots, three spellings and a nested level. The factory root
    // then has nothing to list, so the Factory submenu disappears too, while Pads stays because of
    // Warm.
    writePreset (content.factoryPresets().getChildFile ("samples").getChildFile ("hidden.ktwx"));
    writePreset (content.userPresets().getChildFile ("SAMPLES").getChildFile ("hidden.ktwx"));
    writePreset (content.userPresets().getChildFile ("Pads").getChildFile ("Samples").getChildFile ("hidden.ktwx"));
    writePreset (content.userPresets().getChildFile ("Pads").getChildFile ("Warm.ktwx"));

    const auto built = buildMenu();

    EXPECT_EQ (built.text, topItems + "|Pads{100 Warm}|" + plainSkinMenu);
    EXPECT_EQ (pathsOf (built.files), listAllPresets());
}

TEST (MainMenu, FoldersWithoutPresetsGiveNoSubmenu)
{
    RedirectedContent content;
    // Three empty levels make sure a folder is judged by the presets anywhere below it: having a
    // child folder is not enough to earn a submenu.
    ASSERT_TRUE (content.userPresets()
                     .getChildFile ("Empty")
                     .getChildFile ("Deeper")
                     .getChildFile ("Deepest")
                     .createDirectory());
    // A file that is not a preset does not count either, so Notes must be left out.
    writeFile (content.userPresets().getChildFile ("Notes").getChildFile ("readme.txt"));
    // The counterexample: Keep has no preset of its own but holds one a level further down, so
    // both folders must appear.
    writePreset (content.userPresets().getChildFile ("Keep").getChildFile ("Empty too").getChildFile ("x.ktwx"));
    ASSERT_TRUE (content.factoryPresets().getChildFile ("Nothing here").createDirectory());

    const auto built = buildMenu();

    EXPECT_EQ (built.text, topItems + "|Keep{Empty too{100 x}}|" + plainSkinMenu)
        << "an empty factory folder gives no Factory submenu and no extra separator";
}

TEST (MainMenu, NoItemIsTickedOrDisabledOutsideTheSkinMenu)
{
    RedirectedContent content;
    writePreset (content.factoryPresets().getChildFile ("F.ktwx"));
    writePreset (content.userPresets().getChildFile ("U.ktwx"));

    const auto built = buildMenu();

    EXPECT_EQ (built.text, topItems + "|Factory{100 F}|--|101 U|" + plainSkinMenu);
    // None of the names in this menu contains "!", so a hit could only be the mark describe puts
    // before a disabled item.
    EXPECT_FALSE (built.text.contains ("!"));
}

//==============================================================================
struct SkinCase
{
    const char* description;
    std::vector<const char*> userSkins, factorySkins;
    const char* currentSkin;
    const char* expectedSkinMenu;
};

// Holds nothing itself. Every case runs as a test of its own, so it gets fresh folders and its
// skins cannot leak into the next one.
class MainMenuSkins : public ::testing::TestWithParam<SkinCase>
{
};

TEST_P (MainMenuSkins, ListsEachSkinNameOnceInNaturalOrderAndTicksTheCurrentOne)
{
    const auto& param = GetParam();
    RedirectedContent content;

    for (auto* name : param.userSkins)
        writeFile (content.userSkins().getChildFile (name));

    for (auto* name : param.factorySkins)
        writeFile (content.factorySkins().getChildFile (name));

    const auto built = buildMenu (param.currentSkin);

    // There are no presets here, so the skin menu follows the actions' separator directly and
    // plainSkinMenu does not fit.
    EXPECT_EQ (built.text, topItems + "|Skin{" + param.expectedSkinMenu + "}") << param.description;

    // Ties the returned list to the ids on show: skins[k] must be the name beside 60000 + k, since
    // handleResult later turns the id back into a name through that list.
    for (int k = 0; k < built.skins.size(); ++k)
        EXPECT_TRUE (built.text.contains (juce::String (MainMenu::firstSkinId + k) + " " + built.skins[k]))
            << param.description;
}

// Both folders are merged into one list, and a name found in both appears once. Numbers inside
// names sort by value, giving 2, 9, 10 where a character comparison would put 10 first, and case
// does not affect the order. It does affect the tick: "neon" does not tick "Neon", and a current
// skin that matches nothing does not fall back to ticking the default. "Old.PNG.bak" is left out
// because only the last extension counts.
INSTANTIATE_TEST_SUITE_P (
    MainMenuSkinCases,
    MainMenuSkins,
    ::testing::Values (
        SkinCase { "no skin folders", {}, {}, "", "+59999 (Default)" },
        SkinCase { "same name in both folders", { "Neon.png" }, { "Neon.png" }, "", "+59999 (Default)|60000 Neon" },
        SkinCase { "natural order",
                   { "Skin 10.png", "skin 2.png" },
                   { "Skin 9.png" },
                   "Skin 9",
                   "59999 (Default)|60000 skin 2|+60001 Skin 9|60002 Skin 10" },
        SkinCase { "tick needs the exact name", { "Neon.png" }, {}, "neon", "59999 (Default)|60000 Neon" },
        SkinCase { "only png files",
                   { "Neon.jpg", "Glow.png", "notes.txt" },
                   { "Old.PNG.bak" },
                   "Glow",
                   "59999 (Default)|+60000 Glow" },
        SkinCase { "a missing current skin ticks nothing", { "Glow.png" }, {}, "Gone", "59999 (Default)|60000 Glow" }));

// The two files can exist side by side only where the file system tells upper from lower case; the
// size check below relies on that.
TEST (MainMenu, SkinNamesDifferingOnlyInCaseAreTwoSkins)
{
    RedirectedContent content;
    writeFile (content.userSkins().getChildFile ("neon.png"));
    writeFile (content.userSkins().getChildFile ("Neon.png"));

    const auto built = buildMenu ("Neon");

    ASSERT_EQ (built.skins.size(), 2);
    EXPECT_TRUE (built.skins.contains ("neon", false) && built.skins.contains ("Neon", false));

    // The ids are looked up from the list, so the test does not depend on which of the two
    // spellings comes first. The false argument asks for a case-sensitive search, without which
    // both lookups would find the same entry.
    const auto tickedId = MainMenu::firstSkinId + built.skins.indexOf ("Neon", false);
    const auto untickedId = MainMenu::firstSkinId + built.skins.indexOf ("neon", false);
    EXPECT_TRUE (built.text.contains ("+" + juce::String (tickedId) + " Neon")) << built.text;
    // The bar directly before the id proves there is no "+" between them. One is always there, as
    // the default entry comes first.
    EXPECT_TRUE (built.text.contains ("|" + juce::String (untickedId) + " neon")) << built.text;
}

TEST (MainMenu, SkinFoldersAreNotSearchedRecursively)
{
    RedirectedContent content;
    writeFile (content.userSkins().getChildFile ("Old").getChildFile ("Buried.png"));
    writeFile (content.factorySkins().getChildFile ("Top.png"));

    const auto built = buildMenu();

    // "Buried" must be missing although its file is a .png, because it lies one folder too deep.
    EXPECT_EQ (built.skins, juce::StringArray ("Top"));
}

//==============================================================================
namespace
{
// Records which callbacks ran, in order, so one comparison with made shows both that the right one
// ran and that no other recorded one did.
struct Calls
{
    juce::StringArray made;

    // The lambdas capture this, so the Calls object must outlive the Actions it hands out. The
    // sixth callback is left empty and leaves no trace in made; the tests about presets that fail
    // to load set their own.
    MainMenu::Actions actions()
    {
        return { [this] { made.add ("loadSample"); },       [this] { made.add ("savePreset"); },
                 [this] { made.add ("openPresetFolder"); }, [this] { made.add ("presetLoaded"); },
                 [this] { made.add ("skinChosen"); },       {} };
    }
};

// A copy of the processor state that a menu choice could change, taken at construction and
// compared later to prove that nothing happened. Attack is the only parameter value in it, and
// neither the read quality nor the editor scale is included, so tests about those must look at
// them directly.
struct Snapshot
{
    juce::String presetName, skin, presetFile;
    int skinVersion, presetIndex;
    bool modified;
    float attack;

    explicit Snapshot (KettlewaxAudioProcessor& p)
        : presetName (partsOf (p).hostState.getPresetName())
        , skin (partsOf (p).hostState.getSkin())
        , presetFile (partsOf (p).hostState.getPresetFile())
        , skinVersion (partsOf (p).hostState.skinVersion.load())
        , presetIndex (partsOf (p).presetLibrary.currentPresetIndex.load())
        , modified (partsOf (p).handOff.presetModified.load())
        , attack (partsOf (p).parameterValues.get (ParamIDs::attack))
    {
    }

    bool operator== (const Snapshot& o) const
    {
        return presetName == o.presetName && skin == o.skin && presetFile == o.presetFile
               && skinVersion == o.skinVersion && presetIndex == o.presetIndex && modified == o.modified
               && attack == o.attack;
    }
};
} // namespace

TEST (MainMenuResult, ThePresetIdLoadsThatListPosition)
{
    RedirectedContent content;
    writePreset (content.factoryPresets().getChildFile ("F.ktwx"), 10.0f);
    writePreset (content.userPresets().getChildFile ("Group").getChildFile ("G.ktwx"), 20.0f);
    writePreset (content.userPresets().getChildFile ("U.ktwx"), 30.0f);
    KettlewaxAudioProcessor processor;

    Built built;
    // Run only for its two lists; the menu itself is dropped. The folder Group precedes the file
    // U, so the list is F, G, U with ids 100 to 102.
    MainMenu::build ({}, built.files, built.skins);
    ASSERT_EQ (built.files.size(), 3);

    // The ids are deliberately out of list order, so a handler that merely stepped to the next
    // preset would fail. The different attack values show that the file's contents were loaded and
    // not just its name.
    const std::tuple<int, const char*, float> cases[] = { { 101, "G", 20.0f },
                                                          { 100, "F", 10.0f },
                                                          { 102, "U", 30.0f } };

    for (const auto& [id, name, attack] : cases)
    {
        Calls calls;
        int chosen = -1;
        // Set before each choice so the check below shows that loading a preset clears the flag.
        partsOf (processor).handOff.presetModified = true;

        MainMenu::handleResult (processor.forEditor(), id, built.skins, chosen, calls.actions());

        // The position is the id less 100, so 101 gives 1. The caller's variable and the library's
        // index must agree when the chosen file loads.
        EXPECT_EQ (chosen, id - MainMenu::firstPresetId);
        EXPECT_EQ (partsOf (processor).presetLibrary.currentPresetIndex.load(), id - MainMenu::firstPresetId);
        EXPECT_EQ (partsOf (processor).hostState.getPresetName(), name);
        EXPECT_NEAR (partsOf (processor).parameterValues.get (ParamIDs::attack), attack, 1.0e-3f);
        EXPECT_FALSE (partsOf (processor).handOff.presetModified.load());
        EXPECT_EQ (calls.made, juce::StringArray ("presetLoaded"));
    }
}

TEST (MainMenuResult, ABrokenPresetIsPassedOverForTheNextInTheList)
{
    RedirectedContent content;
    writePreset (content.userPresets().getChildFile ("A.ktwx"), 10.0f);
    writeFile (content.userPresets().getChildFile ("B.ktwx"));
    writePreset (content.userPresets().getChildFile ("C.ktwx"), 30.0f);
    KettlewaxAudioProcessor processor;

    Calls calls;
    int chosen = -1;
    // Id 101 is position 1, the unreadable B, so loading moves on to C at position 2. The chosen
    // position still reports 1, what the user picked, while the library's index names what is
    // really loaded. No menu was built here, so the position is resolved without the list that
    // build returns.
    MainMenu::handleResult (processor.forEditor(), 101, {}, chosen, calls.actions());

    EXPECT_EQ (chosen, 1);
    EXPECT_EQ (partsOf (processor).presetLibrary.currentPresetIndex.load(), 2);
    EXPECT_EQ (partsOf (processor).hostState.getPresetName(), "C");
    EXPECT_EQ (calls.made, juce::StringArray ("presetLoaded"));
}

TEST (MainMenuResult, APresetIdThatLoadsNothingLeavesTheSoundAlone)
{
    RedirectedContent content;
    writeFile (content.userPresets().getChildFile ("Broken.ktwx"));
    KettlewaxAudioProcessor processor;
    const Snapshot before (processor);

    Calls calls;
    int chosen = -1;
    MainMenu::handleResult (processor.forEditor(), 100, {}, chosen, calls.actions());

    // The chosen position is stored even though the load fails. The library's index is part of
    // Snapshot and must stay as it was, and presetLoaded must not run.
    EXPECT_EQ (chosen, 0);
    EXPECT_TRUE (Snapshot (processor) == before);
    EXPECT_TRUE (calls.made.isEmpty());
}

TEST (MainMenuResult, ASkinIdSetsTheSkinAndMarksTheSoundModifiedEvenWhenUnchanged)
{
    RedirectedContent content;
    KettlewaxAudioProcessor processor;
    const juce::StringArray skins { "Glow", "Neon" };

    // 60001 and 59999 come twice because choosing the current skin again must still raise the
    // version and set the modified flag. 60099 is position 99 in a list of two and yields the last
    // entry, "Neon"; it follows the default skin, so that name cannot be left over from an earlier
    // case.
    const std::pair<int, const char*> cases[] = { { 60001, "Neon" }, { 60001, "Neon" }, { 60000, "Glow" },
                                                  { 59999, "" },     { 59999, "" },     { 60099, "Neon" } };

    for (const auto& [id, name] : cases)
    {
        partsOf (processor).handOff.presetModified = false;
        const auto version = partsOf (processor).hostState.skinVersion.load();
        Calls calls;
        // 7 is a marker. The variable is for preset positions, so a skin choice must leave it
        // alone.
        int chosen = 7;

        MainMenu::handleResult (processor.forEditor(), id, skins, chosen, calls.actions());

        EXPECT_EQ (partsOf (processor).hostState.getSkin(), name) << id;
        EXPECT_EQ (partsOf (processor).hostState.skinVersion.load(), version + 1) << id;
        EXPECT_TRUE (partsOf (processor).handOff.presetModified.load()) << id;
        EXPECT_EQ (chosen, 7);
        EXPECT_EQ (calls.made, juce::StringArray ("skinChosen"));
    }
}

TEST (MainMenuResult, TheActionIdsCallOnlyTheirAction)
{
    RedirectedContent content;
    KettlewaxAudioProcessor processor;
    const Snapshot before (processor);

    const std::pair<int, const char*> cases[] = { { 1, "loadSample" }, { 2, "savePreset" }, { 3, "openPresetFolder" } };

    // The processor is shared by all three ids, which works because the snapshot must still match
    // after each one. Whatever the action involves is left to its callback.
    for (const auto& [id, action] : cases)
    {
        Calls calls;
        int chosen = -1;
        MainMenu::handleResult (processor.forEditor(), id, { "Neon" }, chosen, calls.actions());

        EXPECT_EQ (calls.made, juce::StringArray (action));
        EXPECT_EQ (chosen, -1);
        EXPECT_TRUE (Snapshot (processor) == before);
    }
}

TEST (MainMenuResult, ADismissedMenuOrAnUnknownIdChangesNothing)
{
    RedirectedContent content;
    writePreset (content.userPresets().getChildFile ("A.ktwx"));
    KettlewaxAudioProcessor processor;
    // A skin other than the default is set first; otherwise a handler that wrongly reset the skin
    // would go unnoticed.
    partsOf (processor).hostState.setSkin ("Neon");
    const Snapshot before (processor);

    // 0 is what a JUCE popup menu returns when it is dismissed. 4 is the gap among the action ids,
    // 99 lies just below the first preset, and the negative ids must not be turned into list
    // positions.
    for (const int id : { 0, 4, 99, -1, -60000 })
    {
        Calls calls;
        int chosen = 5;
        MainMenu::handleResult (processor.forEditor(), id, { "Glow" }, chosen, calls.actions());

        EXPECT_TRUE (Snapshot (processor) == before) << id;
        EXPECT_TRUE (calls.made.isEmpty()) << id;
        EXPECT_EQ (chosen, 5) << id;
    }
}

TEST (MainMenuResult, MissingActionsAreSkipped)
{
    RedirectedContent content;
    KettlewaxAudioProcessor processor;
    int chosen = -1;

    // The empty braces give an Actions without callbacks, so getting through the loop shows that
    // the handler tests a callback before calling it. 59999 covers the skin path, which has work
    // of its own to do besides the callback.
    for (const int id : { 1, 2, 3, 59999 })
        MainMenu::handleResult (processor.forEditor(), id, {}, chosen, {});

    EXPECT_EQ (partsOf (processor).hostState.getSkin(), "");
}

//==============================================================================
namespace
{
// Unlike writeFile this makes a real PNG, because the editor has to decode it. The size is that of
// the editor at 100%, and the single colour lets one pixel tell which skin is showing. The path
// should be new, since a juce::FileOutputStream appends to an existing file.
void writeSkin (const juce::File& file, juce::Colour colour)
{
    juce::Image picture (juce::Image::RGB, 700, 540, true);
    // The Graphics object is a temporary that ends with this statement, so the drawing is finished
    // before the picture is written out.
    juce::Graphics (picture).fillAll (colour);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
}
} // namespace

TEST (MainMenuEditor, ChoosingASkinReloadsTheBackgroundAtOnceAndMarksTheSound)
{
    RedirectedContent content;
    writeSkin (content.userSkins().getChildFile ("Neon.png"), juce::Colours::red);
    KettlewaxAudioProcessor processor;
    partsOf (processor).hostState.setSkin ("Neon");
    auto editor = editortest::openEditor (processor);
    // Confirms that the skin was on screen to begin with; without this the last check could pass
    // with a skin that never loaded.
    ASSERT_EQ (KettlewaxEditorProbe::background (*editor).getPixelAt (10, 10), juce::Colours::red);

    partsOf (processor).handOff.presetModified = false;
    const auto version = partsOf (processor).hostState.skinVersion.load();
    // The background is checked straight after this call, with nothing run in between, so the
    // reload has to happen inside the handler and not on a later update.
    KettlewaxEditorProbe::menus (*editor).handleMainMenuResult (MainMenu::defaultSkinId);

    EXPECT_EQ (partsOf (processor).hostState.getSkin(), "");
    EXPECT_EQ (partsOf (processor).hostState.skinVersion.load(), version + 1);
    EXPECT_TRUE (partsOf (processor).handOff.presetModified.load());
    EXPECT_NE (KettlewaxEditorProbe::background (*editor).getPixelAt (10, 10), juce::Colours::red);
}

TEST (MainMenuEditor, ChoosingAPresetLoadsItsListPosition)
{
    RedirectedContent content;
    writePreset (content.userPresets().getChildFile ("A.ktwx"), 10.0f);
    writePreset (content.userPresets().getChildFile ("B.ktwx"), 20.0f);
    KettlewaxAudioProcessor processor;
    auto editor = editortest::openEditor (processor);

    // 100 + 1 is position 1, which is B. Its attack of 20 tells it from A, which has 10.
    KettlewaxEditorProbe::menus (*editor).handleMainMenuResult (MainMenu::firstPresetId + 1);

    EXPECT_EQ (partsOf (processor).hostState.getPresetName(), "B");
    EXPECT_EQ (partsOf (processor).presetLibrary.currentPresetIndex.load(), 1);
    EXPECT_NEAR (partsOf (processor).parameterValues.get (ParamIDs::attack), 20.0f, 1.0e-3f);
    EXPECT_EQ (KettlewaxEditorProbe::nameScrollOffset (*editor), 0.0f);
}

TEST (MainMenuEditor, ADismissedMenuChangesNothing)
{
    RedirectedContent content;
    writePreset (content.userPresets().getChildFile ("A.ktwx"));
    KettlewaxAudioProcessor processor;
    auto editor = editortest::openEditor (processor);
    partsOf (processor).hostState.setSkin ("Neon");
    // Taken after the editor is open and the skin is set, so only the effect of the menu result is
    // compared.
    const Snapshot before (processor);
    const auto size = editor->getBounds();

    KettlewaxEditorProbe::menus (*editor).handleMainMenuResult (0);

    EXPECT_TRUE (Snapshot (processor) == before);
    EXPECT_EQ (editor->getBounds(), size);
}

TEST (MainMenuSave, AFailedSaveIsReportedAndChangesNothing)
{
    RedirectedContent content;
    KettlewaxAudioProcessor processor;
    partsOf (processor).hostState.setPresetName ("Before");
    partsOf (processor).handOff.presetModified = true;
    // The parent folder is never created, and savePreset does not create it, so the write fails.
    const auto target = content.scratch().getChildFile ("missing folder").getChildFile ("x.ktwx");
    juce::Array<juce::File> reported;

    EXPECT_FALSE (
        MainMenu::savePreset (processor.forEditor(), target, [&] (const juce::File& f) { reported.add (f); }));

    EXPECT_FALSE (target.exists());
    EXPECT_EQ (partsOf (processor).hostState.getPresetName(), "Before");
    EXPECT_EQ (partsOf (processor).hostState.getPresetFile(), "");
    EXPECT_TRUE (partsOf (processor).handOff.presetModified.load());
    // Comparing the whole array checks that the failure is reported exactly once, with the path
    // that was asked for.
    EXPECT_EQ (reported, juce::Array<juce::File> { target });
}

TEST (MainMenuSave, ASuccessfulSaveIsNotReported)
{
    RedirectedContent content;
    KettlewaxAudioProcessor processor;
    const auto target = userPresetsFolder().getChildFile ("Kept.ktwx");
    int reports = 0;

    // The return value and the callback must agree: true goes with no report at all, just as false
    // goes with exactly one.
    EXPECT_TRUE (MainMenu::savePreset (processor.forEditor(), target, [&] (const juce::File&) { ++reports; }));

    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (reports, 0);
}

TEST (MainMenuEditor, ASuccessfulSaveNamesTheSound)
{
    RedirectedContent content;
    KettlewaxAudioProcessor processor;
    auto editor = editortest::openEditor (processor);
    partsOf (processor).handOff.presetModified = true;
    const auto target = userPresetsFolder().getChildFile ("Mine.ktwx");

    // A save gives the sound its identity: the name is the file name without its extension, the
    // full path is remembered and the modified flag is cleared. A failed save must leave all three
    // alone.
    KettlewaxEditorProbe::menus (*editor).savePresetTo (target);

    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (partsOf (processor).hostState.getPresetName(), "Mine");
    EXPECT_EQ (partsOf (processor).hostState.getPresetFile(), target.getFullPathName());
    EXPECT_FALSE (partsOf (processor).handOff.presetModified.load());
}

TEST (MainMenuResult, APresetThatCannotBeLoadedIsReportedWhateverLoadsInstead)
{
    RedirectedContent content;
    writePreset (content.userPresets().getChildFile ("A.ktwx"), 10.0f);
    writeFile (content.userPresets().getChildFile ("B.ktwx"));
    writePreset (content.userPresets().getChildFile ("C.ktwx"), 30.0f);
    KettlewaxAudioProcessor processor;

    // Chosen id, the file reported (empty: none), whether a preset was loaded.
    const std::tuple<int, const char*, bool> cases[] = { { 100, "", true },
                                                         { 101, "B.ktwx", true },
                                                         { 102, "", true } };

    for (const auto& [id, reported, loaded] : cases)
    {
        juce::Array<juce::File> failures;
        bool presetLoaded = false;
        MainMenu::Actions actions;
        actions.presetLoaded = [&] { presetLoaded = true; };
        actions.presetFailed = [&] (const juce::File& file) { failures.add (file); };

        int chosen = -1;
        MainMenu::handleResult (processor.forEditor(), id, {}, chosen, actions);

        EXPECT_EQ (presetLoaded, loaded) << id;
        if (juce::String (reported).isEmpty())
            EXPECT_TRUE (failures.isEmpty()) << id;
        else
            EXPECT_EQ (failures, juce::Array<juce::File> { content.userPresets().getChildFile (reported) }) << id;
    }
}

TEST (MainMenuResult, APresetListWhereNothingLoadsReportsTheChosenFileAndChangesNothing)
{
    RedirectedContent content;
    writeFile (content.userPresets().getChildFile ("Broken.ktwx"));
    KettlewaxAudioProcessor processor;
    const Snapshot before (processor);

    juce::Array<juce::File> failures;
    MainMenu::Actions actions;
    actions.presetFailed = [&] (const juce::File& file) { failures.add (file); };

    int chosen = -1;
    MainMenu::handleResult (processor.forEditor(), 100, {}, chosen, actions);

    EXPECT_TRUE (Snapshot (processor) == before);
    // One entry is expected, the chosen file, even though nothing could be loaded instead.
    EXPECT_EQ (failures, juce::Array<juce::File> { content.userPresets().getChildFile ("Broken.ktwx") });
}

TEST (MainMenuResult, TheQualityItemIsTickedForHighAndSwitchesTheRead)
{
    RedirectedContent content;
    KettlewaxAudioProcessor processor;
    // The fourth argument of build decides the tick on item 5. The lists in Built are needed only
    // to make the call.
    const auto itemText = [] (bool high)
    {
        Built built;
        return describe (MainMenu::build ({}, built.files, built.skins, high));
    };
    EXPECT_TRUE (itemText (false).contains ("|5 High quality (band-limited)|"));
    EXPECT_TRUE (itemText (true).contains ("|+5 High quality (band-limited)|"));

    // The item is a toggle. The first choice has to give high, which also shows that a new
    // processor starts without it, and the second goes back to linear.
    for (const auto expected : { dsp::ReadQuality::high, dsp::ReadQuality::linear })
    {
        Calls calls;
        int chosen = -1;
        // Cleared on each round so that both directions are shown to mark the sound as modified.
        partsOf (processor).handOff.presetModified = false;
        MainMenu::handleResult (processor.forEditor(), MainMenu::highQualityId, {}, chosen, calls.actions());
        EXPECT_EQ (partsOf (processor).sampleStore.readQuality.load(), (int) expected);
        EXPECT_TRUE (partsOf (processor).handOff.presetModified.load()) << "the choice is part of the sound";
        EXPECT_TRUE (calls.made.isEmpty());
    }
}
