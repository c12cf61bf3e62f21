/*
 * Checks where factory and user content is looked for, how presets are listed and found by name,
 * and how skins are listed and loaded. The fixture's tests build small folder trees under
 * redirected roots, call the folder functions and compare the results with paths or picture sizes
 * written beforehand. Tests about the unredirected location or the choice between two roots use
 * plain TEST instead and manage their own environment or temporary folders. The roots are partly
 * set through environment variables, which belong to the whole process, so these tests must not
 * run in parallel threads of one process.
 */
#include "state/ContentFolders.h"
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using statetest::writePreset;

// Strips the base folder, which varies from run to run, and turns Windows separators into slashes.
// Nothing is sorted, so a comparison with the result also tests the order.
juce::StringArray namesRelativeTo (const juce::StringArray& paths, const juce::File& base)
{
    juce::StringArray names;
    for (auto& path : paths)
        names.add (juce::File (path).getRelativePathFrom (base).replaceCharacter ('\\', '/'));
    return names;
}

// Writes a blank square PNG whose size serves as its mark: when two folders hold the same name,
// the width of the loaded image tells which file was read.
void writeImage (const juce::File& file, int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

struct ContentFoldersTest : ::testing::Test
{
    // GoogleTest builds a new fixture object for each test, so each one gets its own redirected
    // folders.
    statetest::RedirectedFolders folders;
};
} // namespace

TEST (ContentFoldersLocation, FactoryContentLivesInTheAllUsersFolderUnlessRedirected)
{
    const char* saved = std::getenv ("KETTLEWAX_FACTORY_ROOT");
    // Copied because the pointer from getenv may no longer be valid once the variable is removed.
    const std::string keep = saved != nullptr ? saved : "";
    ::unsetenv ("KETTLEWAX_FACTORY_ROOT");

    const auto allUsers = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                              .getChildFile ("Tallowmere/Kettlewax");
    // On a machine where only the Debian package installed a library, that one is used.
    const juce::File packaged ("/usr/share/kettlewax");
    // The packaged folder is expected just when it exists and the all-users folder does not, so
    // the test holds on a developer's machine whatever is installed there.
    const bool packagedOnly = JUCE_LINUX && ! allUsers.isDirectory() && packaged.isDirectory();
    const auto expected = packagedOnly ? packaged : allUsers;
    EXPECT_EQ (factoryPresetsFolder(), expected.getChildFile ("Factory Presets"));
    EXPECT_EQ (factorySkinsFolder(), expected.getChildFile ("Skins"));
#if JUCE_LINUX
    if (! packagedOnly)
    {
        // Pins the literal path, since the expected value above takes its base from JUCE.
        EXPECT_EQ (factoryPresetsFolder().getFullPathName(), "/opt/Tallowmere/Kettlewax/Factory Presets");
    }
#endif

    // Puts the variable back for later tests; if it was unset before, it simply stays unset.
    if (saved != nullptr)
        ::setenv ("KETTLEWAX_FACTORY_ROOT", keep.c_str(), 1);
}

TEST_F (ContentFoldersTest, RedirectedRootsHoldAllFourFolders)
{
    EXPECT_EQ (factoryPresetsFolder(), folders.factoryPresets());
    EXPECT_EQ (factorySkinsFolder(), folders.factoryRoot().getChildFile ("Skins"));
    EXPECT_EQ (userSkinsFolder(), folders.userPresets().getChildFile ("Skins"));

    // Must come before the call to userPresetsFolder, which creates the folder. It also shows that
    // asking for the user skins folder above did not create it.
    EXPECT_FALSE (folders.userPresets().exists());
    EXPECT_EQ (userPresetsFolder(), folders.userPresets());
    EXPECT_TRUE (folders.userPresets().isDirectory()) << "the user folder is created on demand";
    EXPECT_FALSE (factoryPresetsFolder().exists()) << "the factory folder is never created";
}

TEST_F (ContentFoldersTest, ARelativeRootIsTakenFromTheWorkingFolder)
{
    ::setenv ("KETTLEWAX_FACTORY_ROOT", "portable/content", 1);
    // The relative root is resolved against the working folder, and "Factory Presets" is added
    // below it.
    EXPECT_EQ (factoryPresetsFolder(), juce::File::getCurrentWorkingDirectory().getChildFile ("portable/content/Factory Presets"));
}

TEST_F (ContentFoldersTest, ListHoldsFactorySubfoldersThenFactoryFilesThenUserPresets)
{
    const auto factory = folders.factoryPresets();
    writePreset (factory.getChildFile ("Bass/Deep.ktwx"));
    writePreset (factory.getChildFile ("Bass/acid.ktwx"));
    writePreset (factory.getChildFile ("keys/Electric/Tine.ktwx"));
    writePreset (factory.getChildFile ("keys/Organ.ktwx"));
    writePreset (factory.getChildFile ("Zed.ktwx"));
    statetest::writeText (factory.getChildFile ("notes.txt"), "not a preset");
    writePreset (folders.userPresets().getChildFile ("a.ktwx"));

    const auto list = listAllPresets();
    // Case is ignored in the order, so acid comes before Deep. Subfolders come before files at
    // each level: Electric's Tine before Organ, and Zed after both folders. The text file is left
    // out, and the user preset comes last.
    const juce::StringArray expected { "Factory Presets/Bass/acid.ktwx", "Factory Presets/Bass/Deep.ktwx", "Factory Presets/keys/Electric/Tine.ktwx", "Factory Presets/keys/Organ.ktwx", "Factory Presets/Zed.ktwx", "../documents/Kettlewax Presets/a.ktwx" };
    EXPECT_EQ (namesRelativeTo (list, folders.factoryRoot()), expected);

    for (auto& path : list)
        EXPECT_TRUE (juce::File::isAbsolutePath (path)) << path;
}

TEST_F (ContentFoldersTest, SamplesFoldersInAnyCaseAreNeverScanned)
{
    const auto factory = folders.factoryPresets();
    // One of the folders sits inside Bass, so the rule is tested below the top level as well.
    for (auto name : { "Samples", "samples", "Bass/SAMPLES" })
        writePreset (factory.getChildFile (name).getChildFile ("hidden.ktwx"));
    writePreset (factory.getChildFile ("Bass/Deep.ktwx"));
    writePreset (folders.userPresets().getChildFile ("Samples/mine.ktwx"));

    EXPECT_EQ (namesRelativeTo (listAllPresets(), factory), juce::StringArray { "Bass/Deep.ktwx" });
}

TEST_F (ContentFoldersTest, MissingFactoryAndEmptyUserFolderGiveAnEmptyList)
{
    EXPECT_TRUE (listAllPresets().isEmpty());
    // Listing alone has created the user folder, although it found nothing in it.
    EXPECT_TRUE (folders.userPresets().isDirectory());

    folders.factoryPresets().createDirectory();
    EXPECT_TRUE (listAllPresets().isEmpty());

    juce::StringArray list;
    // A folder that does not exist adds nothing to the list and is not an error.
    scanPresetFolder (folders.temporary.folder.getChildFile ("nowhere"), list);
    EXPECT_TRUE (list.isEmpty());
    EXPECT_EQ (findFirstPreset (folders.factoryPresets()), juce::String());
}

TEST_F (ContentFoldersTest, FindPresetByNameIgnoresCaseAndSearchesEverywhere)
{
    const auto factory = folders.factoryPresets();
    const auto squenk = writePreset (factory.getChildFile ("Bass/Bass - 303 Squenk.ktwx"));
    const auto tucked = writePreset (factory.getChildFile ("Samples/Tucked.ktwx"));
    writePreset (factory.getChildFile ("Keys/Organ.ktwx"));

    EXPECT_EQ (findPresetByName (factory, "bass - 303 squenk"), squenk.getFullPathName());
    EXPECT_EQ (findPresetByName (factory, "BASS - 303 SQUENK"), squenk.getFullPathName());
    // Unlike the scan behind the list, the search by name does look inside a Samples folder.
    EXPECT_EQ (findPresetByName (factory, "tucked"), tucked.getFullPathName());
    // The whole name has to match; the beginning of one gives an empty string.
    EXPECT_EQ (findPresetByName (factory, "Bass - 303"), juce::String());
    // Organ exists under the factory folder, but the search stays within the folder it is given.
    EXPECT_EQ (findPresetByName (folders.userPresets(), "Organ"), juce::String());
}

TEST_F (ContentFoldersTest, FindFirstPresetDescendsIntoTheFirstSubfolderThatHasOne)
{
    const auto factory = folders.factoryPresets();
    factory.getChildFile ("Aaa empty/deeper").createDirectory();
    writePreset (factory.getChildFile ("Samples/Abc.ktwx"));
    writePreset (factory.getChildFile ("Tones/tiny/Zap.ktwx"));
    writePreset (factory.getChildFile ("Tones/Alpha.ktwx"));
    writePreset (factory.getChildFile ("Voices/Organ.ktwx"));
    writePreset (factory.getChildFile ("000.ktwx"));

    const auto first = findFirstPreset (factory);
    // "Aaa empty" holds no preset at any depth and Samples is skipped, so Tones is the first to
    // qualify. Within it the subfolder tiny goes before the file Alpha, and 000 loses although its
    // name sorts first, because it is a file at the top level.
    EXPECT_EQ (first, factory.getChildFile ("Tones/tiny/Zap.ktwx").getFullPathName());

    juce::StringArray list;
    scanPresetFolder (factory, list);
    // Both functions must agree on the order, or the first preset would not be the head of the
    // list.
    EXPECT_EQ (list[0], first);

    EXPECT_EQ (findFirstPreset (factory.getChildFile ("Voices")), factory.getChildFile ("Voices/Organ.ktwx").getFullPathName());
}

TEST_F (ContentFoldersTest, SkinNamesAreListedOnceInNaturalOrderAndTheUserSkinWins)
{
    const auto user = userSkinsFolder();
    const auto factory = factorySkinsFolder();
    writeImage (user.getChildFile ("Night.png"), 3);
    writeImage (factory.getChildFile ("Night.png"), 5);
    writeImage (factory.getChildFile ("Skin 10.png"), 5);
    writeImage (user.getChildFile ("Skin 2.png"), 3);
    writeImage (factory.getChildFile ("amber.png"), 5);
    statetest::writeText (user.getChildFile ("Broken.png"), "not a picture");
    writeImage (factory.getChildFile ("Broken.png"), 5);
    statetest::writeText (factory.getChildFile ("readme.txt"), "not a skin");

    // Night is in both folders but listed once, Skin 2 precedes Skin 10 because numbers are
    // compared by value, and the text file is ignored.
    EXPECT_EQ (listSkinNames(), (juce::StringArray { "amber", "Broken", "Night", "Skin 2", "Skin 10" }));

    EXPECT_EQ (loadSkinImage ("Night").getWidth(), 3) << "the user's skin hides the factory's";
    EXPECT_EQ (loadSkinImage ("Skin 10").getWidth(), 5);
    EXPECT_EQ (loadSkinImage ("Broken").getWidth(), 5) << "an undecodable file falls through";
    EXPECT_FALSE (loadSkinImage ("Missing").isValid());
    EXPECT_FALSE (loadSkinImage ({}).isValid());
}

TEST_F (ContentFoldersTest, NoSkinFoldersGiveNoNames)
{
    EXPECT_TRUE (listSkinNames().isEmpty());
}

TEST_F (ContentFoldersTest, ASkinNameNeverReachesOutsideTheSkinFolders)
{
    // Skin names arrive from presets and saved states; a picture beside the folder is not a skin.
    writeImage (userSkinsFolder().getParentDirectory().getChildFile ("Outside.png"), 3);
    writeImage (factorySkinsFolder().getChildFile ("sub/Inner.png"), 3);

    // Outside and Inner are real pictures, so following the path in those names would load a valid
    // image and fail the test. The backslash form matters where that character separates folders.
    for (auto* name : { "../Outside", "..\\Outside", "sub/Inner", "..", "." })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (loadSkinImage (name).isValid());
    }
}

TEST (ContentFoldersLocation, ThePackagedLibraryIsUsedOnlyWhenTheAllUsersFolderIsAbsent)
{
    testhelpers::TemporaryFolder temp;
    const auto allUsers = temp.folder.getChildFile ("opt/Tallowmere/Kettlewax");
    const auto packaged = temp.folder.getChildFile ("usr/share/kettlewax");

    struct Case
    {
        bool allUsersExists, packagedExists;
        // Refers to one of the two local File objects above, which outlive the table.
        const juce::File& expected;
    };
    const Case cases[] = {
        { false, false, allUsers }, // nothing installed: where an installed library is expected
        { true, false, allUsers },
        { false, true, packaged }, // the Debian package
        { true, true, allUsers }, // a library installed by hand wins over the package
    };

    for (const auto& c : cases)
    {
        // Both folders are removed first, since a folder left by the previous case would change
        // what this one tests.
        allUsers.deleteRecursively();
        packaged.deleteRecursively();
        if (c.allUsersExists)
        {
            ASSERT_TRUE (allUsers.createDirectory());
        }
        if (c.packagedExists)
        {
            ASSERT_TRUE (packaged.createDirectory());
        }

        EXPECT_EQ (chooseFactoryContentRoot (allUsers, packaged), c.expected)
            << "all-users folder " << c.allUsersExists << ", packaged folder " << c.packagedExists;
    }

    // The all-users folder still exists here from the last case; an empty File as the packaged
    // folder does not displace it.
    EXPECT_EQ (chooseFactoryContentRoot (allUsers, juce::File()), allUsers);
}
