/*
 * Renders the editor into images and compares them with the design bitmaps or with exact colours
 * at chosen pixels. Most tests follow one pattern: set a parameter or shared value, take a
 * snapshot, then look at positions given in unscaled layout coordinates, which the helpers convert
 * with the zoom. Values that the editor picks up on its timer, such as the meter levels, also need
 * a timerCallback before the snapshot. The last part guards the drawing shortcuts: the same state
 * is painted with and without them, and the two pictures must match pixel for pixel.
 */
#include "EditorTestSupport.h"
#include "ui/EditorLayout.h"
#include "ui/EditorPalette.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <functional>

namespace
{
using namespace editortest;
using juce::Rectangle;

// Opaque ARGB values, written as getARGB() returns them, because most checks compare pixels
// exactly and without a tolerance.
constexpr juce::uint32 green = 0xff04cf90;
constexpr juce::uint32 orange = 0xffff9e2c;
constexpr juce::uint32 grey = 0xff3a3a3a;
constexpr juce::uint32 mint = 0xff9cffdc;
constexpr juce::uint32 ink = 0xff030303;

/** Paints the real editor at 100 % and at 200 % and looks where things must be. */
class EditorPaintingTest : public ::testing::TestWithParam<float>
{
protected:
    // The zoom must be in place before the editor opens, and the modified flag is cleared
    // afterwards so that the save icon starts hidden. The three bitmaps stay at their original
    // size and serve as the reference for what the snapshots should show.
    void SetUp() override
    {
        processor = testhelpers::makePreparedProcessor();
        partsOf (*processor).hostState.guiScale.store (zoom);
        editor = openEditor (*processor);
        ASSERT_NE (editor, nullptr);
        partsOf (*processor).handOff.presetModified.store (false);

        base = compiledBitmap ("vst_design_base.png");
        design = compiledBitmap ("vst_design.png");
        pressed = compiledBitmap ("vst_design_inverse_button_states.png");
    }

    // Paints the editor as it is at the moment of the call, so state has to be set first. Images
    // taken earlier keep the old look and can be compared with later ones.
    juce::Image shot() { return snapshot (*editor); }
    // Takes unscaled coordinates and looks up the matching place in the zoomed image.
    juce::uint32 at (const juce::Image& image, int x, int y) const { return basePixel (image, x, y, zoom).getARGB(); }

    ::testing::AssertionResult shows (const juce::Image& image,
                                      Rectangle<int> area,
                                      const juce::Image& source,
                                      juce::Point<int> sourceOffset = {}) const
    {
        // The offset is added to the position in the area to find the source pixel. With area y
        // 122 and offset 166 - 122 = 44, the source is read at y 166. The default offset compares
        // the same place in both.
        return regionShows (image, zoom, area, source, sourceOffset);
    }

    // Works in device pixels, unlike the helpers above, so layout areas go through device() first.
    // Both images must cover the area; a single differing pixel makes it false.
    static bool sameRegion (const juce::Image& a, const juce::Image& b, Rectangle<int> deviceArea)
    {
        for (int y = deviceArea.getY(); y < deviceArea.getBottom(); ++y)
            for (int x = deviceArea.getX(); x < deviceArea.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    /** The black key's own pixels (dark in the panel) show source's pixels. */
    ::testing::AssertionResult blackKeyShows (const juce::Image& image, int note, const juce::Image& source) const
    {
        // The key's bounds are a rectangle that also contains pixels of other keys. Brightness in
        // the unlit panel decides which pixels count: those whose red, green and blue add up to
        // more than the limit are skipped, so a lit or lightened neighbour does not disturb the
        // check.
        const auto key = EditorLayout::keyBounds (note);

        for (int y = key.y; y < key.getBottom(); ++y)
        {
            for (int x = key.x; x < key.getRight(); ++x)
            {
                const auto panel = base.getPixelAt (x, y);

                if (panel.getRed() + panel.getGreen() + panel.getBlue() > EditorLayout::blackKeyPixelLimit)
                    continue;

                if (at (image, x, y) != source.getPixelAt (x, y).getARGB())
                    return ::testing::AssertionFailure() << "key " << note << " pixel " << x << ", " << y;
            }
        }

        return ::testing::AssertionSuccess();
    }

    // At zoom 2, { 158, 230, 81, 11 } becomes { 316, 460, 162, 22 }.
    Rectangle<int> device (Rectangle<int> baseArea) const { return (baseArea.toFloat() * zoom).toNearestInt(); }

    // Initialised while the fixture is constructed, so it is ready when SetUp and the helpers use
    // it.
    const float zoom = GetParam();
    std::unique_ptr<KettlewaxAudioProcessor> processor;
    // Declared after the processor and therefore destroyed before it.
    EditorPtr editor;
    juce::Image base, design, pressed;
};

TEST_P (EditorPaintingTest, WindowHasTheZoomedSize)
{
    const auto image = shot();
    EXPECT_EQ (image.getWidth(), juce::roundToInt (700 * zoom));
    EXPECT_EQ (image.getHeight(), juce::roundToInt (540 * zoom));
}

// The design bitmap has the attack thumb at y 166, so the offsets bring the expected place back to
// it: 122 + 44 and 211 - 45 both give 166. Once the thumb has moved down, its old place must show
// the bare panel again.
TEST_P (EditorPaintingTest, ThumbMovesWithItsParameter)
{
    setNormalised (*processor, ParamIDs::attack, 1.0f);
    auto top = shot();
    EXPECT_TRUE (shows (top, { 193, 122, 11, 11 }, design, { 0, 166 - 122 }));

    setNormalised (*processor, ParamIDs::attack, 0.0f);
    auto bottom = shot();
    EXPECT_TRUE (shows (bottom, { 193, 211, 11, 11 }, design, { 0, 166 - 211 }));
    EXPECT_TRUE (shows (bottom, { 193, 122, 11, 11 }, base));

    // The glide thumb is horizontal and comes from its own place in the design panel.
    setNormalised (*processor, ParamIDs::glide, 1.0f);
    EXPECT_TRUE (shows (shot(), { 159, 209, 14, 11 }, design, { 98 - 159, 0 }));
}

// The pointer is at the centre of the 11 by 11 thumb. The expected picture is a cut-out with its
// own origin at 0, 0, so the offset takes away the area's position.
TEST_P (EditorPaintingTest, HoveredThumbIsLightened)
{
    setNormalised (*processor, ParamIDs::attack, 1.0f);
    hover (*editor, { 198, 127 });
    const auto lit = EditorArtwork::lightened (design.getClippedImage ({ 193, 166, 11, 11 }));
    EXPECT_TRUE (shows (shot(), { 193, 122, 11, 11 }, lit, { -193, -122 }));
}

// Compares pictures instead of reading the text: 4 and 1234 must look different, and going back to
// 4 must restore the first picture exactly. The wording is checked through formatValue, where 1234
// ms becomes "1.2s".
TEST_P (EditorPaintingTest, ValueTextsChangeWithTheirValues)
{
    const auto textArea = device ({ 158, 230, 81, 11 });

    testhelpers::setParameter (*processor, ParamIDs::attack, 4.0f);
    const auto shortTime = shot();
    testhelpers::setParameter (*processor, ParamIDs::attack, 1234.0f);
    const auto longTime = shot();
    testhelpers::setParameter (*processor, ParamIDs::attack, 4.0f);

    EXPECT_FALSE (sameRegion (shortTime, longTime, textArea));
    EXPECT_TRUE (sameRegion (shortTime, shot(), textArea));
    EXPECT_EQ (KettlewaxEditorProbe::parameters (*editor).formatValue (ParamIDs::attack, 1234.0f), "1.2s");

    // The delay's text follows its SYNC switch.
    setNormalised (*processor, ParamIDs::dlTime, 0.5f);
    // With SYNC on, the middle of the delay range reads as a note length instead of a time.
    setNormalised (*processor, ParamIDs::dlSync, 1.0f);
    EXPECT_EQ (
        KettlewaxEditorProbe::parameters (*editor).formatValue (ParamIDs::dlTime, plain (*processor, ParamIDs::dlTime)),
        "1/4T");
}

// The lit looks come from two bitmaps: MONO and FLANGE from the pressed states, POLY and DOUBLE
// from the design. All four take their unlit look from the base panel. Both members of each pair
// are checked, so lighting one without dimming the other would fail.
TEST_P (EditorPaintingTest, MonoPolyAndFlangeDoubleShowTheirMode)
{
    setNormalised (*processor, ParamIDs::mono, 1.0f);
    setNormalised (*processor, ParamIDs::fdMode, 1.0f);
    auto image = shot();
    EXPECT_TRUE (shows (image, { 270, 83, 40, 13 }, pressed)); // MONO lit (minus the POLY overlap)
    EXPECT_TRUE (shows (image, { 310, 83, 41, 13 }, base));
    EXPECT_TRUE (shows (image, { 489, 83, 41, 13 }, base)); // FLANGE off
    EXPECT_TRUE (shows (image, { 530, 83, 42, 13 }, design)); // DOUBLE on

    setNormalised (*processor, ParamIDs::mono, 0.0f);
    setNormalised (*processor, ParamIDs::fdMode, 0.0f);
    image = shot();
    EXPECT_TRUE (shows (image, { 270, 83, 40, 13 }, base));
    EXPECT_TRUE (shows (image, { 310, 83, 41, 13 }, design)); // POLY lit
    EXPECT_TRUE (shows (image, { 489, 83, 41, 13 }, pressed)); // FLANGE lit
    EXPECT_TRUE (shows (image, { 530, 83, 42, 13 }, base));
}

TEST_P (EditorPaintingTest, VeilCoversTheEffectsWhileAllFxIsOff)
{
    setNormalised (*processor, ParamIDs::allFx, 1.0f);
    const auto clear = shot();
    setNormalised (*processor, ParamIDs::allFx, 0.0f);
    const auto veiled = shot();

    for (const auto& p : { juce::Point<int> (400, 100),
                           juce::Point<int> (30, 300),
                           juce::Point<int> (200, 420),
                           juce::Point<int> (310, 300),
                           juce::Point<int> (580, 425),
                           juce::Point<int> (612, 130) })
    {
        const auto under = basePixel (clear, p.x, p.y, zoom);
        // The expected colour is worked out by laying the veil over the unveiled pixel. The
        // tolerance of 2 per channel allows for rounding in the blending.
        const auto expected = under.overlaidWith (EditorPalette::veil);
        const auto actual = basePixel (veiled, p.x, p.y, zoom);
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << p.x << ", " << p.y;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << p.x << ", " << p.y;
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2) << p.x << ", " << p.y;
    }

    // The envelope panel and the keyboard stay clear.
    EXPECT_EQ (at (clear, 100, 200), at (veiled, 100, 200));
    EXPECT_EQ (at (clear, 300, 490), at (veiled, 300, 490));
}

// The flag is read while painting, so storing it is enough and no event or timer tick is needed
// before the snapshot. Pixels inside the holes and at the corners are checked too, so a plain
// filled square would not pass.
TEST_P (EditorPaintingTest, SaveIconAppearsOnlyWhileModified)
{
    partsOf (*processor).handOff.presetModified.store (false);
    EXPECT_NE (at (shot(), 563, 52), green);

    partsOf (*processor).handOff.presetModified.store (true);
    auto image = shot();
    EXPECT_EQ (at (image, 563, 52), green); // body
    EXPECT_EQ (at (image, 566, 49), green); // shutter hole
    EXPECT_EQ (at (image, 567, 56), green); // label face
    EXPECT_EQ (at (image, 565, 48), ink); // shutter
    EXPECT_EQ (at (image, 564, 54), ink); // label
    EXPECT_EQ (at (image, 562, 48), ink); // corners
    EXPECT_EQ (at (image, 572, 48), ink);

    // Hovering turns the body from green to mint.
    hover (*editor, { 567, 54 });
    EXPECT_EQ (at (shot(), 563, 52), mint);
}

TEST_P (EditorPaintingTest, MetersShowTheLevelFromMinus40To0Db)
{
    partsOf (*processor).handOff.outputLevelLeft.store (0.1f); // -20 dB: half the bar
    partsOf (*processor).handOff.outputLevelRight.store (1.0f);
    // Stored levels reach the display through the timer, so without this tick the meters would
    // still show the old level.
    editor->timerCallback();
    auto image = shot();

    // The bar covers rows 319 to 414, 96 in all. The left level of -20 dB is half of the 40 dB
    // range, so 48 rows are lit, from 414 up to 367, and row 366 stays dark. The right level of 0
    // dB fills the bar up to row 319.
    EXPECT_EQ (at (image, 627, 414), green);
    EXPECT_EQ (at (image, 630, 367), green);
    EXPECT_NE (at (image, 627, 366), green);
    EXPECT_EQ (at (image, 639, 319), green);
    EXPECT_EQ (at (image, 642, 414), green);

    // The display falls by 0.85 per tick once the level drops.
    partsOf (*processor).handOff.outputLevelLeft.store (0.0f);
    partsOf (*processor).handOff.outputLevelRight.store (0.0f);

    // The right meter starts at 1.0 and needs all 29 ticks: 0.85 to the power of 28 is about
    // 0.0106, or -39.5 dB and still visible, while the 29th tick brings it to about 0.0090, below
    // the -40 dB end of the scale.
    for (int tick = 0; tick < 29; ++tick)
        editor->timerCallback();

    EXPECT_LT (KettlewaxEditorProbe::meterLeft (*editor), 0.1f * 0.01f);
    image = shot();
    EXPECT_NE (at (image, 627, 414), green);
    EXPECT_NE (at (image, 639, 414), green);
}

// Points are written as the display's origin (39, 109) plus a local position. Two of them swap
// between the shapes: (35, 71) lies on the short curve and (60, 4) on the long one, so a curve
// that ignored the parameters would fail in one half.
TEST_P (EditorPaintingTest, EnvelopeDisplayDrawsTheMinimumAndMaximumShapes)
{
    for (const char* id : { ParamIDs::attack, ParamIDs::decay, ParamIDs::release })
        setNormalised (*processor, id, 0.0f);
    setNormalised (*processor, ParamIDs::sustain, 1.0f);

    auto image = shot();
    EXPECT_EQ (at (image, 39 + 3, 109 + 71), green);
    EXPECT_EQ (at (image, 39 + 20, 109 + 4), green);
    EXPECT_EQ (at (image, 39 + 35, 109 + 71), green);
    EXPECT_EQ (at (image, 39 + 60, 109 + 4), juce::Colours::black.getARGB());

    for (const char* id : { ParamIDs::attack, ParamIDs::decay, ParamIDs::sustain, ParamIDs::release })
        setNormalised (*processor, id, 1.0f);

    image = shot();
    EXPECT_EQ (at (image, 39 + 60, 109 + 4), green);
    EXPECT_EQ (at (image, 39 + 93, 109 + 4), green);
    EXPECT_EQ (at (image, 39 + 129, 109 + 71), green);
    EXPECT_EQ (at (image, 39 + 35, 109 + 71), juce::Colours::black.getARGB());
}

// The sample offset of 12 and the tune of -12 are whole octaves, so they leave 440 Hz, an A,
// exactly on a note. The middle bar and the diamond light up while the outer bar and both signs
// stay grey.
TEST_P (EditorPaintingTest, TunerLightsTheMiddleBarForAnInTuneSample)
{
    partsOf (*processor).sampleStore.semitoneOffset = 12;
    testhelpers::setParameter (*processor, ParamIDs::tune, -12.0f);
    partsOf (*processor).handOff.detectedPitchHz.store (440.0f);

    const auto image = shot();
    EXPECT_EQ (at (image, 39 + 110, 109 + 10), green); // middle bar
    EXPECT_EQ (at (image, 39 + 110, 109 + 3), green); // marker
    EXPECT_EQ (at (image, 39 + 110, 109 + 18), green); // diamond
    EXPECT_EQ (at (image, 39 + 93, 109 + 12), grey); // outer bar
    EXPECT_EQ (at (image, 39 + 121, 109 + 19), grey); // sharp sign
    EXPECT_EQ (at (image, 39 + 97, 109 + 19), grey); // flat sign
}

TEST_P (EditorPaintingTest, TunerShowsThirtyCentsSharpInOrange)
{
    partsOf (*processor).sampleStore.semitoneOffset = 12;
    testhelpers::setParameter (*processor, ParamIDs::tune, -12.0f);
    // 1200 cents make an octave, so this factor raises 440 Hz by 30 cents to about 447.7 Hz. The
    // deviation moves the light from the middle to bar 6 and the sharp sign.
    partsOf (*processor).handOff.detectedPitchHz.store (440.0f * std::exp2 (30.0f / 1200.0f));

    const auto image = shot();
    EXPECT_EQ (at (image, 39 + 118, 109 + 8), orange); // bar 6
    EXPECT_EQ (at (image, 39 + 118, 109 + 2), green); // marker over it
    EXPECT_EQ (at (image, 39 + 121, 109 + 19), orange); // sharp sign
    EXPECT_EQ (at (image, 39 + 110, 109 + 10), grey); // middle bar unlit
    EXPECT_EQ (at (image, 39 + 110, 109 + 18), grey); // diamond unlit
}

// A pitch of 0 stands for none detected. The whole tuner area is scanned, since even a grey, unlit
// bar would be wrong here. The assertion is fatal, so the test stops at the first wrong pixel
// instead of reporting hundreds.
TEST_P (EditorPaintingTest, NoTunerWithoutADetectedPitch)
{
    partsOf (*processor).handOff.detectedPitchHz.store (0.0f);
    const auto image = shot();

    for (int y = 2; y <= 20; ++y) // row 21 is the infinity glyph's
        for (int x = 93; x <= 127; ++x)
            ASSERT_EQ (at (image, 39 + x, 109 + y), juce::Colours::black.getARGB()) << x << ", " << y;
}

// The frame is 3 layout pixels thick: at the top, row 2 is green and row 3 is not. The other
// points check the corner, the right side and the bottom row.
TEST_P (EditorPaintingTest, DropFrameLinesTheEdgeWhileAFileHovers)
{
    EXPECT_NE (at (shot(), 350, 1), green);

    KettlewaxEditorProbe::setDragHover (*editor, true);
    const auto image = shot();
    EXPECT_EQ (at (image, 0, 0), green);
    EXPECT_EQ (at (image, 350, 2), green);
    EXPECT_EQ (at (image, 697, 300), green);
    EXPECT_EQ (at (image, 350, 539), green);
    EXPECT_NE (at (image, 350, 3), green);
}

TEST_P (EditorPaintingTest, HeldKeysLightWhetherPlayedByMouseOrMidi)
{
    // Mouse notes go out on channel 1, so a note on channel 5 shows that the display looks at
    // other channels too.
    partsOf (*processor).keyboardState.noteOn (5, 60, 1.0f); // MIDI input on another channel
    hover (*editor, { 310, 490 }); // hovering a held key does not lighten it
    auto image = shot();
    EXPECT_TRUE (shows (image, { 307, 448, 14, 51 }, pressed));

    // The hovered key next to it is lightened, its black neighbours stay on top.
    hover (*editor, { 336, 490 });
    EXPECT_EQ (KettlewaxEditorProbe::activeKey (*editor), 62);
    image = shot();
    // Copies the lower part of key 62 from the unlit panel and lightens it to get the expected
    // picture. The black neighbours 61 and 63 are checked separately with the dark-pixel mask.
    const auto lit = EditorArtwork::lightened (base.getClippedImage ({ 327, 480, 19, 19 }));
    EXPECT_TRUE (shows (image, { 327, 480, 19, 19 }, lit, { -327, -480 }));
    EXPECT_TRUE (blackKeyShows (image, 61, base)); // laid over both, not lightened
    EXPECT_TRUE (blackKeyShows (image, 63, base));

    partsOf (*processor).keyboardState.noteOn (1, 61, 1.0f);
    EXPECT_TRUE (blackKeyShows (shot(), 61, pressed));
    // Channel 0 means all channels in JUCE, so this ends the notes on both 5 and 1.
    partsOf (*processor).keyboardState.allNotesOff (0);
}

// The area is in device pixels for sameRegion. The exit event carries a position that is still on
// the logo, so it is the exit itself, not the coordinates, that has to remove the label.
TEST_P (EditorPaintingTest, VersionLabelShowsOnlyWhileThePointerIsOnTheLogo)
{
    const auto labelArea = device ({ 600, 428, 81, 18 });
    const auto before = shot();

    hover (*editor, { 636, 469 });
    const auto label = shot();
    EXPECT_FALSE (sameRegion (before, label, labelArea));

    editor->mouseExit (mouseEventAt (*editor, { 636, 469 }, {}));
    EXPECT_TRUE (sameRegion (before, shot(), labelArea));
}

TEST_P (EditorPaintingTest, ComposedBackdropDrawsTheSamePicture)
{
    hover (*editor, { 636, 469 }); // the version label lies between background and panel

    // Moves the timed parts of the picture on before comparing. No tick comes between the two
    // snapshots below, so the way of drawing is the one thing that differs.
    for (int tick = 0; tick < 251; ++tick)
        editor->timerCallback();

    partsOf (*processor).handOff.presetModified.store (true);
    // With the shortcuts off, the editor draws its layers directly, and that picture is the
    // reference for the composed one.
    KettlewaxEditorProbe::setUseShortcuts (*editor, false);
    const auto direct = shot();
    KettlewaxEditorProbe::setUseShortcuts (*editor, true);
    const auto composed = shot();

    EXPECT_TRUE (sameRegion (direct, composed, direct.getBounds()));
}

INSTANTIATE_TEST_SUITE_P (Zoom, EditorPaintingTest, ::testing::Values (1.0f, 2.0f), zoomName);

/** The first pixel where two pictures differ, or none. */
std::optional<juce::Point<int>> firstDifference (const juce::Image& a, const juce::Image& b)
{
    // Both images must have the same size and pixel format, since the first one's width and stride
    // are used to read both. Rows are compared as raw bytes first, and just those that differ are
    // searched pixel by pixel, which keeps large zoomed snapshots fast. The search goes from top
    // to bottom and left to right.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < da.height; ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (da.width * da.pixelStride)) != 0)
            for (int x = 0; x < da.width; ++x)
                if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                    return juce::Point<int> (x, y);

    return std::nullopt;
}

// Has no members of its own: the test builds its processor and editor locally and takes the zoom
// from GetParam().
class EditorShortcutTest : public ::testing::TestWithParam<float>
{
};

// The changes run in order on one editor and add up, so each is drawn on top of all the earlier
// ones. Moving an entry changes the state in which those after it are tested.
TEST_P (EditorShortcutTest, ComposedFramesMatchDrawingEveryLayerInFull)
{
    auto processor = testhelpers::makePreparedProcessor();
    partsOf (*processor).hostState.guiScale.store (GetParam());
    auto editor = openEditor (*processor);

    // One change at a time, so a change the composed layers missed shows as a difference.
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "nothing", [] {} },
        { "logo hovered",
          [&] {
              hover (*editor, { 636, 469 });
          } },
        { "logo animated",
          [&]
          {
              // The pointer is still on the logo from the previous change, so the animation is
              // captured in its hovered state.
              for (int tick = 0; tick < 37; ++tick)
                  editor->timerCallback();
          } },
        { "thumb hovered",
          [&] {
              hover (*editor, { 198, 172 });
          } },
        { "slider moved", [&] { setNormalised (*processor, ParamIDs::attack, 0.9f); } },
        { "button pressed",
          [&] {
              press (*editor, { 56, 222 });
          } },
        { "button released",
          [&] {
              // Released away from the button, so the pressed look goes away without a tune step.
              release (*editor, { 5, 5 });
          } },
        { "effects off", [&] { setNormalised (*processor, ParamIDs::allFx, 0.0f); } },
        { "mono", [&] { setNormalised (*processor, ParamIDs::mono, 1.0f); } },
        { "modified", [&] { partsOf (*processor).handOff.presetModified.store (true); } },
        { "key from MIDI", [&] { partsOf (*processor).keyboardState.noteOn (3, 61, 1.0f); } },
        { "key hovered",
          [&] {
              // Lightens key 62 right beside black key 61, which the previous change lit, so the
              // overlap of the two is redrawn as well.
              hover (*editor, { 336, 490 });
          } },
        { "pitch found", [&] { partsOf (*processor).handOff.detectedPitchHz.store (452.0f); } },
        { "sample offset", [&] { partsOf (*processor).sampleStore.semitoneOffset = 0; } },
        { "meters",
          [&]
          {
              partsOf (*processor).handOff.outputLevelLeft.store (0.7f);
              // The tick brings the new level to the meter; storing it alone would leave the
              // picture unchanged.
              editor->timerCallback();
          } },
        { "file hovering", [&] { KettlewaxEditorProbe::setDragHover (*editor, true); } },
        { "tune readout",
          [&] {
              // A full click, unlike the cancelled press earlier, so the tune value changes and
              // its readout appears.
              click (*editor, { 85, 222 });
          } },
        { "pointer gone",
          [&] {
              editor->mouseExit (mouseEventAt (*editor, { 0, 0 }, {}));
          } },
    };

    for (const auto& [name, change] : changes)
    {
        change();

        // The first snapshot after a change has to cope with something new, while the second finds
        // nothing changed and can reuse the still layer. Both must be taken before the shortcuts
        // are switched off.
        const auto whileMoving = snapshot (*editor); // drawn on the backdrop
        const auto atRest = snapshot (*editor); // from the still layer
        KettlewaxEditorProbe::setUseShortcuts (*editor, false);
        const auto direct = snapshot (*editor);
        // Switched back on for the next change; otherwise its first two snapshots would be drawn
        // directly too, and the comparison would prove nothing.
        KettlewaxEditorProbe::setUseShortcuts (*editor, true);

        // A guard for firstDifference, which reads the second image with the first one's
        // dimensions.
        ASSERT_EQ (direct.getBounds(), atRest.getBounds());

        for (const auto* composed : { &whileMoving, &atRest })
        {
            const auto difference = firstDifference (direct, *composed);
            // GoogleTest evaluates the streamed message just when the check fails, and then the
            // optional holds a point, so dereferencing it here is valid.
            EXPECT_FALSE (difference.has_value())
                << name << (composed == &atRest ? " at rest" : " moving") << ", at " << difference->toString();
        }
    }
}

// Includes 0.5, where the window is smaller than the bitmaps, so composed layers must also match
// when the artwork is scaled down.
INSTANTIATE_TEST_SUITE_P (Zoom, EditorShortcutTest, ::testing::Values (0.5f, 1.0f, 2.0f, 3.0f), zoomName);
} // namespace
