/*
 * Opens real editors on a prepared processor and checks their frame: compiled-in resources, zoom,
 * background skin, the preset name display and the save icon. State is set through the processor's
 * hostState and handOff, and the editor picks it up when it opens, paints, or gets a timerCallback
 * or presetChanged call. The tests make those calls themselves, so each tick is counted exactly
 * and no real time has to pass. What the editor holds is read through KettlewaxEditorProbe or from
 * the pixels of a snapshot.
 */
#include "EditorTestSupport.h"
#include "state/FileFormats.h"
#include "ui/EditorLayout.h"
#include "ui/ZoomMenu.h"

#include <cstdlib>

namespace
{
using namespace editortest;

/** Points the user content root at a temporary folder for the test's lifetime. */
struct ScopedUserRoot
{
    ScopedUserRoot()
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (auto* previous = std::getenv ("KETTLEWAX_USER_ROOT"))
            saved = previous;

        setenv ("KETTLEWAX_USER_ROOT", temp.folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedUserRoot()
    {
        // Runs before the members are destroyed, so the variable stops naming the temporary folder
        // before that folder goes away. An empty saved string means there was no value to put
        // back.
        if (saved.isNotEmpty())
            setenv ("KETTLEWAX_USER_ROOT", saved.toRawUTF8(), 1);
        else
            unsetenv ("KETTLEWAX_USER_ROOT");
    }

    // Only builds the path; a test has to create the folder, directly or through writeSolidPng.
    juce::File skinsFolder() const { return temp.folder.getChildFile ("Kettlewax Presets").getChildFile ("Skins"); }

    testhelpers::TemporaryFolder temp;
    juce::String saved;
};

void writeSolidPng (const juce::File& file, int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, width, height, false);
    image.clear (image.getBounds(), colour);
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old picture has to go first. The stream
    // flushes when it leaves scope, which makes the file complete on return.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

TEST (EditorFrameTest, AllElevenBitmapsAndBothFontsAreCompiledIn)
{
    for (const auto& spec : EditorLayout::Bitmaps::all)
    {
        const auto image = compiledBitmap (spec.fileName);
        ASSERT_TRUE (image.isValid()) << spec.fileName;
        EXPECT_EQ (image.getWidth(), spec.width) << spec.fileName;
        EXPECT_EQ (image.getHeight(), spec.height) << spec.fileName;
    }

    for (const char* font : { EditorLayout::Fonts::pixelFileName, EditorLayout::Fonts::displayFileName })
    {
        int size = 0;
        // Binary resources are looked up by identifier, where the dot of a file name becomes an
        // underscore. An unknown name gives nullptr.
        const auto name = juce::String (font).replaceCharacter ('.', '_');
        EXPECT_NE (BinaryData::getNamedResource (name.toRawUTF8(), size), nullptr) << font;
    }
}

TEST (EditorFrameTest, ZoomIsKeptByTheProcessorForTheNextEditor)
{
    auto processor = testhelpers::makePreparedProcessor();
    // Stored before any editor exists, so the first one must open at 700 * 2 by 540 * 2.
    partsOf (*processor).hostState.guiScale.store (2.0f);

    {
        auto editor = openEditor (*processor);
        EXPECT_EQ (editor->getWidth(), 1400);
        EXPECT_EQ (editor->getHeight(), 1080);
        EXPECT_FALSE (editor->getWantsKeyboardFocus());
        EXPECT_TRUE (editor->isOpaque());

        // A position away from the origin shows that rescaling keeps the top left corner and
        // changes only the size.
        editor->setTopLeftPosition (30, 40);
        editor->applyScale (0.5f);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (30, 40, 350, 270));
        EXPECT_FLOAT_EQ (partsOf (*processor).hostState.guiScale.load(), 0.5f);
    }

    // The first editor is gone by now, so the 0.5 can only have come from the processor: 700 * 0.5
    // = 350 and 540 * 0.5 = 270.
    auto next = openEditor (*processor);
    EXPECT_EQ (next->getWidth(), 350);
    EXPECT_EQ (next->getHeight(), 270);

    next->applyScale (3.0f);
    EXPECT_EQ (snapshot (*next).getWidth(), 2100);
}

TEST (EditorFrameTest, SkinIsReloadedWhenItsVersionChangesAndStretchedOverTheWindow)
{
    ScopedUserRoot root;
    // Twice the built-in size, so the background's width alone tells which picture is loaded: 1400
    // for the skin, 700 for the built-in one.
    writeSolidPng (root.skinsFolder().getChildFile ("Big Blue.png"), 1400, 1080, juce::Colour (0xff2040c0));

    auto processor = testhelpers::makePreparedProcessor();
    auto editor = openEditor (*processor);
    const auto builtIn = KettlewaxEditorProbe::background (*editor);
    EXPECT_EQ (builtIn.getWidth(), 700);

    partsOf (*processor).hostState.setSkin ("Big Blue");
    editor->timerCallback(); // version unchanged: nothing happens yet
    EXPECT_EQ (KettlewaxEditorProbe::background (*editor).getWidth(), 700);

    // The timer compares versions, not names, so a new skin name takes effect only once this
    // counter moves.
    ++partsOf (*processor).hostState.skinVersion;
    editor->timerCallback();
    EXPECT_EQ (KettlewaxEditorProbe::background (*editor).getWidth(), 1400);

    // The panel is transparent below the keyboard, so the skin shows there.
    const auto image = snapshot (*editor);
    EXPECT_EQ (image.getPixelAt (300, 520).getARGB(), 0xff2040c0u);

    // A deleted skin stays until the next reload, then the built-in picture returns.
    root.skinsFolder().getChildFile ("Big Blue.png").deleteFile();
    editor->timerCallback();
    EXPECT_EQ (KettlewaxEditorProbe::background (*editor).getWidth(), 1400);
    // Reloads the skin without a version change, and now finds the file missing.
    editor->presetChanged();
    EXPECT_EQ (KettlewaxEditorProbe::background (*editor).getWidth(), 700);
}

TEST (EditorFrameTest, UnknownOrUndecodableSkinFallsBackToTheBuiltInBackground)
{
    ScopedUserRoot root;
    root.skinsFolder().createDirectory();
    root.skinsFolder().getChildFile ("Broken.png").replaceWithText ("not a picture");

    auto processor = testhelpers::makePreparedProcessor();
    auto editor = openEditor (*processor);

    for (const char* name : { "Broken", "Missing", "" })
    {
        partsOf (*processor).hostState.setSkin (name);
        // Without a new version the timer would skip the reload, and the checks would merely see
        // the previous round's background.
        ++partsOf (*processor).hostState.skinVersion;
        editor->timerCallback();
        EXPECT_EQ (KettlewaxEditorProbe::background (*editor).getWidth(), 700) << name;
        EXPECT_TRUE (KettlewaxEditorProbe::background (*editor).isValid()) << name;
    }
}

TEST (EditorFrameTest, TheLargestSkinAcceptedIsWhatTheLargestZoomShows)
{
    float largestZoom = 0.0f;
    // Takes the maximum, so the order of the zoom choices does not matter. Adding a larger choice
    // means raising both skin limits too, or the comparisons below fail.
    for (const auto& choice : ZoomMenu::choices)
        largestZoom = juce::jmax (largestZoom, choice.factor);

    EXPECT_EQ (fileformats::maximumSkinWidth, EditorLayout::windowBounds (largestZoom).getWidth());
    EXPECT_EQ (fileformats::maximumSkinHeight, EditorLayout::windowBounds (largestZoom).getHeight());
}

TEST (EditorFrameTest, OversizedOrLyingSkinPicturesOpenTheEditorWithTheBuiltInLook)
{
    ScopedUserRoot root;
    const auto folder = root.skinsFolder();
    // One pixel too wide but only 16 high, so the file is small and the width alone breaks the
    // limit.
    writeSolidPng (folder.getChildFile ("Huge.png"), fileformats::maximumSkinWidth + 1, 16, juce::Colours::red);

    // A picture whose header claims 100,000 x 100,000 pixels in a few hundred bytes.
    writeSolidPng (folder.getChildFile ("Liar.png"), 8, 8, juce::Colours::red);
    juce::MemoryBlock liar;
    folder.getChildFile ("Liar.png").loadFileAsData (liar);
    // A PNG stores its width at byte 16 and its height at byte 20, both as four big-endian bytes.
    // The first byte is already 0 for an 8 pixel picture, and 0x0186a0 is 100,000.
    for (size_t at : { (size_t) 16, (size_t) 20 })
    {
        liar[at + 1] = (char) 0x01;
        liar[at + 2] = (char) 0x86;
        liar[at + 3] = (char) 0xa0;
    }
    folder.getChildFile ("Liar.png").replaceWithData (liar.getData(), liar.getSize());

    writeSolidPng (folder.getChildFile ("Cut.png"), 700, 540, juce::Colours::red);
    juce::MemoryBlock cut;
    folder.getChildFile ("Cut.png").loadFileAsData (cut);
    // The header at the start survives and still states 700 x 540, but the pixel data ends early.
    folder.getChildFile ("Cut.png").replaceWithData (cut.getData(), cut.getSize() / 2);

    // A valid picture of an acceptable size in the wrong format, stored under a .png name.
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream (juce::Image (juce::Image::RGB, 700, 540, true), jpeg);
    folder.getChildFile ("Jpeg.png").replaceWithData (jpeg.getData(), jpeg.getDataSize());

    const auto builtIn = compiledBitmap (EditorLayout::Bitmaps::background.fileName);
    for (const char* name : { "Huge", "Liar", "Cut", "Jpeg" })
    {
        auto processor = testhelpers::makePreparedProcessor();
        // Set before the editor opens, so the skin is loaded during opening and no version change
        // is needed.
        partsOf (*processor).hostState.setSkin (name);
        auto editor = openEditor (*processor);

        const auto background = KettlewaxEditorProbe::background (*editor);
        ASSERT_TRUE (background.isValid()) << name;
        EXPECT_EQ (background.getWidth(), 700) << name;
        // "Cut" and "Jpeg" are 700 wide like the built-in picture, so the width cannot tell them
        // apart; a pixel can.
        EXPECT_EQ (background.getPixelAt (10, 10), builtIn.getPixelAt (10, 10)) << name;
        EXPECT_EQ (snapshot (*editor).getWidth(), 700) << name;
    }
}

TEST (EditorFrameTest, LongPresetNameScrollsToItsEndAndBackWithRests)
{
    auto processor = testhelpers::makePreparedProcessor();
    auto editor = openEditor (*processor);
    partsOf (*processor).handOff.presetModified.store (false);
    partsOf (*processor)
        .hostState.setPresetName ("A preset name far too long to fit into the display in one go, so it scrolls");

    snapshot (*editor); // painting measures the name
    // The scroll range is 0 for a name that fits, so this must be positive for the rest of the
    // test to mean anything.
    const auto scrollMax = KettlewaxEditorProbe::nameScrollMax (*editor);
    ASSERT_GT (scrollMax, 0.0f);

    // The name rests for 30 ticks; the 31st makes the first half-pixel step.
    for (int tick = 0; tick < 30; ++tick)
        editor->timerCallback();

    EXPECT_FLOAT_EQ (KettlewaxEditorProbe::nameScrollOffset (*editor), 0.0f);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (KettlewaxEditorProbe::nameScrollOffset (*editor), 0.5f);

    // Rounded up because the last step may be cut short. A range of 10.2 takes 21 steps, the last
    // going from 10.0 to 10.2 instead of 10.5. One step is already done, so the loop starts at 1.
    const auto ticksToEnd = (int) std::ceil (scrollMax / 0.5f);

    for (int tick = 1; tick < ticksToEnd; ++tick)
        editor->timerCallback();

    EXPECT_FLOAT_EQ (KettlewaxEditorProbe::nameScrollOffset (*editor), scrollMax);

    // Another rest of 30 ticks at the end, then one step back.
    for (int tick = 0; tick < 31; ++tick)
        editor->timerCallback();

    EXPECT_FLOAT_EQ (KettlewaxEditorProbe::nameScrollOffset (*editor), scrollMax - 0.5f);

    // Loading another preset restarts at the beginning with a rest.
    editor->presetChanged();
    EXPECT_FLOAT_EQ (KettlewaxEditorProbe::nameScrollOffset (*editor), 0.0f);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (KettlewaxEditorProbe::nameScrollOffset (*editor), 0.0f);
}

TEST (EditorFrameTest, ShortPresetNameNeverScrolls)
{
    auto processor = testhelpers::makePreparedProcessor();
    auto editor = openEditor (*processor);
    partsOf (*processor).hostState.setPresetName ("Short");
    snapshot (*editor);
    EXPECT_FLOAT_EQ (KettlewaxEditorProbe::nameScrollMax (*editor), 0.0f);

    // Well past the 30-tick rest, so a name that could scroll would have moved by now.
    for (int tick = 0; tick < 100; ++tick)
        editor->timerCallback();

    EXPECT_FLOAT_EQ (KettlewaxEditorProbe::nameScrollOffset (*editor), 0.0f);
}

TEST (EditorFrameTest, TuneReadoutReplacesTheNameForAMoment)
{
    auto processor = testhelpers::makePreparedProcessor();
    auto editor = openEditor (*processor);
    partsOf (*processor).hostState.setPresetName ("Short");
    const auto nameArea = juce::Rectangle<int> (236, 40, 346, 28);

    // A clipped image shares its pixels with the full snapshot; the copy gives each picture its
    // own.
    const auto named = snapshot (*editor).getClippedImage (nameArea).createCopy();
    // Changes the tuning, which shows the readout and also marks the preset as modified.
    click (*editor, { 85, 222 });
    const auto tuned = snapshot (*editor).getClippedImage (nameArea).createCopy();

    for (int tick = 0; tick < 45; ++tick)
        editor->timerCallback();

    const auto back = snapshot (*editor).getClippedImage (nameArea).createCopy();

    // Takes the size from the first image, so both must be equally large, as clips of nameArea
    // are.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    EXPECT_FALSE (same (named, tuned));
    EXPECT_FALSE (same (named, back)); // now modified: the name carries its "*"
    // With the modified mark cleared the picture must match the first one exactly, which proves
    // that the readout has gone after 45 ticks.
    partsOf (*processor).handOff.presetModified.store (false);
    EXPECT_TRUE (same (named, snapshot (*editor).getClippedImage (nameArea).createCopy()));
}
} // namespace

namespace
{
using namespace editortest;

TEST (EditorFrameTest, SaveIconSavesOverTheCurrentPresetFileAtOnce)
{
    testhelpers::TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Mine.ktwx");

    auto processor = testhelpers::makePreparedProcessor();
    auto editor = openEditor (*processor);
    // The file does not exist yet, so finding it after the click proves that the save wrote it.
    partsOf (*processor).hostState.setPresetFile (file.getFullPathName());
    testhelpers::setParameter (*processor, ParamIDs::rvMix, 42.0f);
    // The icon answers clicks only while the preset is modified, so without this the click below
    // would do nothing.
    ASSERT_TRUE (partsOf (*processor).handOff.presetModified.load());

    click (*editor, { 567, 54 });

    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (partsOf (*processor).handOff.presetModified.load());
    // The preset takes its name from the file, without the extension.
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "Mine");
    EXPECT_EQ (KettlewaxEditorProbe::input (*editor).controlAt ({ 567, 54 }), -1); // the icon is gone with the change
}
} // namespace
