/*
 * Checks how presets and skins are found on disk: which root folders are used, what the listings
 * hold and in which order, and which picture files are accepted. Most tests own a
 * RedirectedFolders, which puts the factory and user roots inside one temporary folder; they build
 * a small tree there with the helpers below and compare the answers of the folder functions with
 * it. The location tests do without that fixture: one clears the environment variable for the
 * factory root and puts it back, the other passes its own folders in. Picture widths serve as
 * marks that tell a user skin from a factory skin of the same name.
 */
#include "PluginProcessor.h"
#include "state/ContentFolders.h"
#include "state/FileFormats.h"
#include "state/StateTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sys/stat.h>

namespace
{
using statetest::writePreset;

// Uses forward slashes so that one expected list suits every platform. A path outside base keeps
// its way up: a user preset seen from the factory root begins with "../documents/".
juce::StringArray namesRelativeTo (const juce::StringArray& paths, const juce::File& base)
{
    juce::StringArray names;
    for (auto& path : paths)
        names.add (juce::File (path).getRelativePathFrom (base).replaceCharacter ('\\', '/'));
    return names;
}

// Writes a square, transparent PNG. The size is what a test recognises the file by: 3 for a user
// skin and 5 for a factory one, so the loaded width shows which of the two was chosen.
void writeImage (const juce::File& file, int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    file.getParentDirectory().createDirectory();
    // A FileOutputStream on an existing file appends to it, so an older picture has to go first or
    // its bytes would stay in front.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// GoogleTest builds a new fixture object for each test, so no test sees the presets or skins of
// another.
struct ContentFoldersTest : ::testing::Test
{
    statetest::RedirectedFolders folders;
};

/** A path below folder whose last part holds the given bytes as they are, which need not be
    UTF-8 (an archive unpacked from an older system brings such names). */
std::string rawPath (const juce::File& folder, const std::string& name)
{
    // Joined as plain bytes in a std::string, since a juce::String holds Unicode text and could
    // not carry a lone 0xe9 through unchanged.
    return folder.getFullPathName().toStdString() + "/" + name;
}

// Makes one level only, so the parent must already be there. A failed ASSERT leaves this helper
// but not the test that called it.
void makeRawFolder (const std::string& path) { ASSERT_EQ (::mkdir (path.c_str(), 0755), 0) << path; }

// Goes through stdio because the path may not be expressible as a juce::File. The folder must
// exist beforehand; fopen does not create it.
void writeRawPreset (const std::string& path)
{
    auto* file = std::fopen (path.c_str(), "wb");
    ASSERT_NE (file, nullptr) << path;
    std::fputs (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PARAMS><PARAM id=\"attack\" value=\"20\"/></PARAMS>\r\n",
        file);
    std::fclose (file);
}

// Encodes in memory, without a file. Noise makes the pixels hard to compress, so the result stays
// large; the fixed seed gives the same picture on every run.
juce::MemoryBlock pngBytes (int width, int height, bool noise = false)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Random random (7);
    if (noise)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A small, honest PNG whose header then claims other dimensions. */
juce::MemoryBlock pngClaiming (juce::uint32 width, juce::uint32 height)
{
    auto bytes = pngBytes (4, 4);
    // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and 4-byte
    // type, so the width lies at bytes 16 to 19 and the height at 20 to 23, highest byte first.
    // For 100000 (0x000186a0) the loop writes 00, 01, 86, a0.
    for (int i = 0; i < 4; ++i)
    {
        bytes[(size_t) (16 + i)] = (char) ((width >> (8 * (3 - i))) & 0xff);
        bytes[(size_t) (20 + i)] = (char) ((height >> (8 * (3 - i))) & 0xff);
    }
    return bytes;
}

// One picture file and whether it must load. The content is a function so that the bytes are made
// when the test runs, not when the tests are registered. The name becomes part of the test's name,
// so it must be unique and hold only letters, digits and underscores.
struct SkinFile
{
    const char* name;
    std::function<juce::MemoryBlock()> content;
    bool usable;
};

class SkinPictures : public ::testing::TestWithParam<SkinFile>
{
protected:
    statetest::RedirectedFolders folders;
};
} // namespace

TEST_P (SkinPictures, AreCheckedBeforeTheyAreDecodedAndARefusedOneFallsThrough)
{
    const auto bytes = GetParam().content();
    const auto userSkin = userSkinsFolder().getChildFile ("Hostile.png");
    userSkin.getParentDirectory().createDirectory();
    ASSERT_TRUE (userSkin.replaceWithData (bytes.getData(), bytes.getSize()));

    // No factory skin exists yet, so the outcome depends on the user's file alone.
    const auto image = loadSkinImage ("Hostile");
    EXPECT_EQ (image.isValid(), GetParam().usable);

    if (! GetParam().usable)
    {
        // Refused like an undecodable file: the factory's skin of that name is next.
        writeImage (factorySkinsFolder().getChildFile ("Hostile.png"), 5);
        EXPECT_EQ (loadSkinImage ("Hostile").getWidth(), 5);
    }
}

// The largest width and height pass together, while one pixel more in either direction is refused
// even when the other side is 10: each side has its own limit. Of the false headers, 100000
// squared is 10,000,000,000 pixels, more than 32 bits hold, and 20000 squared is 400,000,000,
// which fits, so a refusal cannot depend on the product overflowing.
INSTANTIATE_TEST_SUITE_P (
    Files,
    SkinPictures,
    ::testing::Values (
        SkinFile { "largestTheEditorCanShow",
                   [] { return pngBytes (fileformats::maximumSkinWidth, fileformats::maximumSkinHeight); },
                   true },
        SkinFile { "twiceTheBaseArea", [] { return pngBytes (1400, 1080); }, true },
        SkinFile { "onePixelWiderThanThat", [] { return pngBytes (fileformats::maximumSkinWidth + 1, 10); }, false },
        SkinFile { "onePixelTallerThanThat", [] { return pngBytes (10, fileformats::maximumSkinHeight + 1); }, false },
        SkinFile { "headerClaims100000Square", [] { return pngClaiming (100000, 100000); }, false },
        SkinFile { "headerClaims20000Square", [] { return pngClaiming (20000, 20000); }, false },
        SkinFile { "headerClaimsNoPixels", [] { return pngClaiming (0, 540); }, false },
        SkinFile { "truncated",
                   []
                   {
                       // 300 by 200 pixels of noise are 180,000 bytes before compression, so half
                       // of the file ends well inside the pixel data, with the header intact.
                       const auto whole = pngBytes (300, 200, true);
                       return juce::MemoryBlock (whole.getData(), whole.getSize() / 2);
                   },
                   false },
        SkinFile { "withoutItsLastChunk",
                   []
                   {
                       const auto whole = pngBytes (30, 20);
                       // The closing IEND chunk has no data and takes 12 bytes: length, type and
                       // checksum, 4 each. All the pixel data is still there, yet the file must be
                       // refused.
                       return juce::MemoryBlock (whole.getData(), whole.getSize() - 12);
                   },
                   false },
        SkinFile { "chunkLongerThanTheFile",
                   []
                   {
                       auto bytes = pngBytes (30, 20);
                       // The signature (8) and the whole IHDR chunk (4 + 4 + 13 + 4 = 25) end at
                       // byte 33, where the next chunk's length begins. Its highest byte set to
                       // 0x7f claims more than two billion bytes.
                       bytes[33] = (char) 0x7f; // the chunk after IHDR
                       return bytes;
                   },
                   false },
        SkinFile { "aJpegNamedPng",
                   []
                   {
                       juce::MemoryOutputStream out;
                       // Small enough to pass the size limits, so the format is the one thing
                       // wrong with it.
                       juce::JPEGImageFormat().writeImageToStream (juce::Image (juce::Image::RGB, 70, 54, true), out);
                       return out.getMemoryBlock();
                   },
                   false },
        SkinFile { "text", [] { return juce::MemoryBlock ("not a picture at all, only words", 32); }, false },
        SkinFile { "smallPictureInAHugeFile",
                   []
                   {
                       auto bytes = pngBytes (70, 54);
                       // The picture at the front stays whole and the added bytes are zero; the
                       // file is one byte over the limit, so its length alone must get it refused.
                       bytes.setSize ((size_t) fileformats::maximumSkinFileBytes + 1, true);
                       return bytes;
                   },
                   false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (ContentFoldersTest, NamesThatAreNotUtf8AreLeftOutOfEveryListing)
{
    const auto factory = folders.factoryPresets();
    const auto user = folders.userPresets();
    writePreset (factory.getChildFile ("Bass/Deep.ktwx"));
    writePreset (factory.getChildFile (juce::CharPointer_UTF8 ("Caf\xc3\xa9 Noir.ktwx")));
    writePreset (user.getChildFile ("Zed/Fine.ktwx"));

    // Latin-1 names: a folder (sorting first, and holding a preset), a preset, a skin.
    makeRawFolder (rawPath (user, "Caf\xe9"));
    // The preset's own name is plain ASCII. It must still be left out, because its full path runs
    // through a folder whose name cannot be read as UTF-8.
    writeRawPreset (rawPath (user, "Caf\xe9") + "/Warm.ktwx");
    writeRawPreset (rawPath (user, "Bad\xff\xfe.ktwx"));
    makeRawFolder (rawPath (factory, "Alt\xe9"));
    writeRawPreset (rawPath (factory, "Alt\xe9") + "/Cold.ktwx");
    // Comes before the raw skin file because it also creates the skins folder.
    writeImage (userSkinsFolder().getChildFile ("Night.png"), 3);
    writeRawPreset (rawPath (userSkinsFolder(), "Nacht\xe9.png"));

    const auto list = listAllPresets();
    // The accented preset written as proper UTF-8 stays in the list, so it is malformed bytes that
    // are left out and not every name beyond ASCII.
    EXPECT_EQ (
        namesRelativeTo (list, folders.temporary.folder),
        (juce::StringArray { "factory/Factory Presets/Bass/Deep.ktwx",
                             juce::String (juce::CharPointer_UTF8 ("factory/Factory Presets/Caf\xc3\xa9 Noir.ktwx")),
                             "documents/Kettlewax Presets/Zed/Fine.ktwx" }));
    // Both folders with malformed names sort ahead of the right answer ("Caf" before "Zed", "Alt"
    // before "Bass"), so the search has to go on past them and not give up at the first.
    EXPECT_EQ (findFirstPreset (user), user.getChildFile ("Zed/Fine.ktwx").getFullPathName());
    EXPECT_EQ (findFirstPreset (factory), factory.getChildFile ("Bass/Deep.ktwx").getFullPathName());
    EXPECT_EQ (findPresetByName (user, "Warm"), juce::String());
    EXPECT_EQ (listSkinNames(), juce::StringArray { "Night" });

    for (const auto& path : list)
    {
        EXPECT_TRUE (juce::File (path).isAChildOf (folders.temporary.folder)) << path;
    }
}

TEST_F (ContentFoldersTest, PresetSteppingWalksPastFoldersWhoseNamesAreNotUtf8)
{
    const auto user = folders.userPresets();
    // The raw mkdir below needs this parent to exist.
    user.createDirectory();
    makeRawFolder (rawPath (user, "Caf\xe9"));
    writeRawPreset (rawPath (user, "Caf\xe9") + "/Warm.ktwx");
    writePreset (user.getChildFile ("Deep.ktwx"), 11.0f);
    writePreset (user.getChildFile ("Zed/Fine.ktwx"), 12.0f);

    auto processor = testhelpers::makePreparedProcessor();
    ASSERT_EQ (partsOf (*processor).presetLibrary.getPresetCount(), 2);

    // Subfolders come before loose files, so the list is Fine, Deep. The first step lands on Fine,
    // the third wraps from the end to the start, and the step back after the loop goes from Deep
    // to Fine.
    const juce::StringArray expected { "Fine", "Deep", "Fine", "Deep" };
    for (const auto& name : expected)
    {
        ASSERT_TRUE (partsOf (*processor).presetLibrary.stepPreset (+1));
        EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), name);
    }
    ASSERT_TRUE (partsOf (*processor).presetLibrary.stepPreset (-1));
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "Fine");
}

TEST (ContentFoldersLocation, FactoryContentLivesInTheAllUsersFolderUnlessRedirected)
{
    const char* saved = std::getenv ("KETTLEWAX_FACTORY_ROOT");
    // Copied because the pointer from getenv may no longer be valid once the environment is
    // changed.
    const std::string keep = saved != nullptr ? saved : "";
    ::unsetenv ("KETTLEWAX_FACTORY_ROOT");

    const auto allUsers = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                              .getChildFile ("Tallowmere/Kettlewax");
    // On a machine where only the Debian package installed a library, that one is used.
    const juce::File packaged ("/usr/share/kettlewax");
    // Works out the expected root from what this machine really has installed, so the test passes
    // with or without the package.
    const bool packagedOnly = JUCE_LINUX && ! allUsers.isDirectory() && packaged.isDirectory();
    const auto expected = packagedOnly ? packaged : allUsers;
    EXPECT_EQ (factoryPresetsFolder(), expected.getChildFile ("Factory Presets"));
    EXPECT_EQ (factorySkinsFolder(), expected.getChildFile ("Skins"));
#if JUCE_LINUX
    if (! packagedOnly)
    {
        // Spelled out in full, since the checks above get their path from the same JUCE lookup and
        // would follow it if it changed.
        EXPECT_EQ (factoryPresetsFolder().getFullPathName(), "/opt/Tallowmere/Kettlewax/Factory Presets");
    }
#endif

    // Put back for the tests that run later in the same process; a variable that was unset before
    // stays unset.
    if (saved != nullptr)
        ::setenv ("KETTLEWAX_FACTORY_ROOT", keep.c_str(), 1);
}

TEST_F (ContentFoldersTest, RedirectedRootsHoldAllFourFolders)
{
    EXPECT_EQ (factoryPresetsFolder(), folders.factoryPresets());
    EXPECT_EQ (factorySkinsFolder(), folders.factoryRoot().getChildFile ("Skins"));
    EXPECT_EQ (userSkinsFolder(), folders.userPresets().getChildFile ("Skins"));

    // Must come before userPresetsFolder(), which creates the folder. It also shows that asking
    // for the user skins folder above created nothing.
    EXPECT_FALSE (folders.userPresets().exists());
    EXPECT_EQ (userPresetsFolder(), folders.userPresets());
    EXPECT_TRUE (folders.userPresets().isDirectory()) << "the user folder is created on demand";
    EXPECT_FALSE (factoryPresetsFolder().exists()) << "the factory folder is never created";
}

TEST_F (ContentFoldersTest, ARelativeRootIsTakenFromTheWorkingFolder)
{
    ::setenv ("KETTLEWAX_FACTORY_ROOT", "portable/content", 1);
    EXPECT_EQ (factoryPresetsFolder(),
               juce::File::getCurrentWorkingDirectory().getChildFile ("portable/content/Factory Presets"));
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
    // Case is ignored in sorting: acid precedes Deep, though a byte comparison would put the
    // capital first. Within each folder, subfolders precede files, so Electric/Tine comes before
    // Organ. The user's presets follow the factory's whatever their names, and notes.txt is left
    // out.
    const juce::StringArray expected {
        "Factory Presets/Bass/acid.ktwx",  "Factory Presets/Bass/Deep.ktwx", "Factory Presets/keys/Electric/Tine.ktwx",
        "Factory Presets/keys/Organ.ktwx", "Factory Presets/Zed.ktwx",       "../documents/Kettlewax Presets/a.ktwx"
    };
    EXPECT_EQ (namesRelativeTo (list, folders.factoryRoot()), expected);

    for (auto& path : list)
        EXPECT_TRUE (juce::File::isAbsolutePath (path)) << path;
}

TEST_F (ContentFoldersTest, SamplesFoldersInAnyCaseAreNeverScanned)
{
    const auto factory = folders.factoryPresets();
    // Covers a nested folder as well as the top level; the user's own Samples folder is added
    // below.
    for (auto name : { "Samples", "samples", "Bass/SAMPLES" })
        writePreset (factory.getChildFile (name).getChildFile ("hidden.ktwx"));
    writePreset (factory.getChildFile ("Bass/Deep.ktwx"));
    writePreset (folders.userPresets().getChildFile ("Samples/mine.ktwx"));

    EXPECT_EQ (namesRelativeTo (listAllPresets(), factory), juce::StringArray { "Bass/Deep.ktwx" });
}

TEST_F (ContentFoldersTest, MissingFactoryAndEmptyUserFolderGiveAnEmptyList)
{
    EXPECT_TRUE (listAllPresets().isEmpty());
    // Listing has created the user folder as a side effect, while the factory folder is still
    // absent until the next step makes an empty one.
    EXPECT_TRUE (folders.userPresets().isDirectory());

    folders.factoryPresets().createDirectory();
    EXPECT_TRUE (listAllPresets().isEmpty());

    juce::StringArray list;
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
    // Unlike the listings, a search by name does look inside Samples folders.
    EXPECT_EQ (findPresetByName (factory, "tucked"), tucked.getFullPathName());
    // The whole name must match; the beginning of one is not enough.
    EXPECT_EQ (findPresetByName (factory, "Bass - 303"), juce::String());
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
    // "Aaa empty" sorts first but holds no preset, and Samples is skipped, which leaves Tones.
    // There the subfolder tiny goes before Alpha, and 000.ktwx in the root comes after every
    // subfolder despite its name.
    EXPECT_EQ (first, factory.getChildFile ("Tones/tiny/Zap.ktwx").getFullPathName());

    juce::StringArray list;
    scanPresetFolder (factory, list);
    // The search for the first preset and the full scan must agree on the order, or the two would
    // name different first presets.
    EXPECT_EQ (list[0], first);

    EXPECT_EQ (findFirstPreset (factory.getChildFile ("Voices")),
               factory.getChildFile ("Voices/Organ.ktwx").getFullPathName());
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

    // Night and Broken exist in both folders but appear once. Natural order compares the numbers
    // by value, so Skin 2 precedes Skin 10, and amber leads because case is ignored.
    EXPECT_EQ (listSkinNames(), (juce::StringArray { "amber", "Broken", "Night", "Skin 2", "Skin 10" }));

    EXPECT_EQ (loadSkinImage ("Night").getWidth(), 3) << "the user's skin hides the factory's";
    EXPECT_EQ (loadSkinImage ("Skin 10").getWidth(), 5);
    EXPECT_EQ (loadSkinImage ("Broken").getWidth(), 5) << "an undecodable file falls through";
    EXPECT_FALSE (loadSkinImage ("Missing").isValid());
    EXPECT_FALSE (loadSkinImage ({}).isValid());
}

TEST_F (ContentFoldersTest, NoSkinFoldersGiveNoNames) { EXPECT_TRUE (listSkinNames().isEmpty()); }

TEST_F (ContentFoldersTest, ASkinNameNeverReachesOutsideTheSkinFolders)
{
    // Skin names arrive from presets and saved states; a picture beside the folder is not a skin.
    writeImage (userSkinsFolder().getParentDirectory().getChildFile ("Outside.png"), 3);
    // A real picture, so a refusal of "sub/Inner" cannot be put down to a missing file.
    writeImage (factorySkinsFolder().getChildFile ("sub/Inner.png"), 3);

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
        // A reference to one of the two File objects above, which outlive the table.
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
        // Each case starts with neither folder. Otherwise the all-users folder made for the second
        // case would still be there in the third and be chosen instead of the package.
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

    // An empty File stands for having no packaged folder. The last case has left the all-users
    // folder in place, so that one is the answer.
    EXPECT_EQ (chooseFactoryContentRoot (allUsers, juce::File()), allUsers);
}
