/*
 * Checks which control, envelope handle, piano key or slider value is found at a given window
 * point. The lookups take a point plus plain values, so no editor or processor is created here.
 * controlAt also needs a State, because slider positions, the envelope shape and the save icon's
 * visibility change its answer. Expected points come partly from the layout's own tables and
 * partly from fixed pixel numbers, so moving a control in the layout can break the second kind
 * while the first follows along.
 */
#include "ui/ControlMap.h"

#include <gtest/gtest.h>

namespace
{
using namespace EditorLayout;

/** Every slider at the middle of its travel, the envelope at its defaults-ish shape. */
ControlMap::State restingState (bool saveIconShown = true)
{
    ControlMap::State state;
    state.sliderValues.fill (0.5f);
    state.envelope = { 0.2f, 0.4f, 0.8f, 0.5f };
    state.saveIconShown = saveIconShown;
    return state;
}

// Halves round down, so the result stays inside a rect that is at least one pixel wide and high.
juce::Point<int> centreOf (const Rect& r) { return { r.x + r.width / 2, r.y + r.height / 2 }; }

TEST (ControlMapTest, EveryControlAnswersAtAPointInsideIt)
{
    const auto state = restingState();

    for (int row = 0; row < (int) sliders.size(); ++row)
    {
        const auto thumb = sliders[(size_t) row].thumbBounds (0.5f);
        EXPECT_EQ (ControlMap::controlAt (centreOf (thumb), state), row) << "slider row " << row;
    }

    // Each centre must give back its own entry's code, so this also fails when another control
    // covers that centre and is found first.
    for (const auto& control : fixedControls)
        EXPECT_EQ (ControlMap::controlAt (centreOf (control.bounds), state), control.code) << "code " << control.code;

    const auto origin = envelopeDisplay.getPosition();
    // The points are relative to the display's corner, hence the added origin. Handle n sits at
    // points[n + 1]: handle 0 at points[1], handle 3 at points[4].
    const auto points = EnvelopeDisplay::points (state.envelope);

    for (int handle = 0; handle < 4; ++handle)
        EXPECT_EQ (ControlMap::controlAt (origin + points[(size_t) handle + 1], state), Control::firstHandle + handle);

    EXPECT_EQ (ControlMap::controlAt (centreOf (infinityGlyph), state), Control::infiniteLoop);
}

TEST (ControlMapTest, SlidersAreHitAlongTheirWholeTrackAndFollowTheirThumb)
{
    auto state = restingState();
    const auto& attackRow = sliderFor (ParamIDs::attack);

    // The thumb rests at 0.5, so hits at the two ends of the travel (y 127 reads as 1, y 216 as 0)
    // come from the track.
    EXPECT_EQ (ControlMap::controlAt ({ 198, 127 }, state), 0);
    EXPECT_EQ (ControlMap::controlAt ({ 198, 216 }, state), 0);
    EXPECT_EQ (ControlMap::controlAt ({ 193, 121 }, state), 0); // track's top left corner
    EXPECT_EQ (ControlMap::controlAt ({ 191, 130 }, state), 0); // the grown thumb widens the whole box
    EXPECT_EQ (ControlMap::controlAt ({ 190, 170 }, state), -1);

    // The thumb at the top end reaches 2 pixels above the track's area.
    state.sliderValues[0] = 1.0f;
    // The thumb's own top is y 122, yet y 120 must still hit: the area that answers is larger than
    // the thumb's bounds. With the value back at 0 the thumb has left and the same point misses.
    EXPECT_EQ (attackRow.thumbBounds (1.0f).y, 122);
    EXPECT_EQ (ControlMap::controlAt ({ 198, 120 }, state), 0);
    state.sliderValues[0] = 0.0f;
    EXPECT_EQ (ControlMap::controlAt ({ 198, 120 }, state), -1);

    EXPECT_EQ (ControlMap::controlAt ({ 119, 214 }, state), sliderRowOf (ParamIDs::glide));
    EXPECT_EQ (ControlMap::controlAt ({ 166, 214 }, state), sliderRowOf (ParamIDs::glide));
}

TEST (ControlMapTest, SaveIconIsInertWhileTheSoundIsUnmodified)
{
    EXPECT_EQ (ControlMap::controlAt (centreOf (saveIcon), restingState (true)), Control::saveIcon);
    EXPECT_EQ (ControlMap::controlAt (centreOf (saveIcon), restingState (false)), Control::none);
}

TEST (ControlMapTest, NothingUnderTheEnvelopeDisplayIsReachedAwayFromItsHandles)
{
    // The points below must stay clear of the handles this envelope shape produces, since those do
    // answer.
    const auto state = restingState();
    EXPECT_EQ (ControlMap::controlAt ({ 60, 170 }, state), Control::none);
    EXPECT_EQ (ControlMap::controlAt ({ 39, 109 }, state), Control::none);
    EXPECT_EQ (ControlMap::controlAt ({ 5, 5 }, state), Control::none);
}

TEST (ControlMapTest, OverlappingHandlesPickTheFirst)
{
    // Attack and decay at minimum, sustain at maximum: handles 0 and 1 lie 4 pixels apart.
    const EnvelopeDisplay::Shape shape { 0.0f, 0.0f, 1.0f, 0.0f };
    const auto points = EnvelopeDisplay::points (shape);
    ASSERT_EQ (points[1], juce::Point<int> (7, 4));
    ASSERT_EQ (points[2], juce::Point<int> (11, 4));

    // x 9 is 2 pixels from both handles, so the lower index wins. x 12 is 5 pixels from handle 0
    // and 1 from handle 1, and only the latter is in reach.
    EXPECT_EQ (ControlMap::handleAt ({ 9, 4 }, shape), 0);
    EXPECT_EQ (ControlMap::handleAt ({ 12, 4 }, shape), 1);
    EXPECT_EQ (ControlMap::handleAt ({ 31, 8 }, shape), 2);
    EXPECT_EQ (ControlMap::handleAt ({ 35, 71 }, shape), 3);
    EXPECT_EQ (ControlMap::handleAt ({ 20, 40 }, shape), -1);
}

struct KeyCase
{
    int x, y, note;
};

class KeyAtExamples : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P (KeyAtExamples, FindsTheKeyUnderThePoint)
{
    const auto& c = GetParam();
    EXPECT_EQ (ControlMap::keyAt ({ c.x, c.y }), c.note) << c.x << ", " << c.y;
}

// The cases pin the keyboard's edges: x 26 to 585 and y 448 to 498 are inside, one pixel further
// gives -1. White keys are 20 pixels wide, so x 52 on a lower row is (52 - 26) / 20 = 1, the
// second white key, note 38. An octave spans 7 * 20 = 140 pixels, which takes the C sharp at x 41
// to x 181.
INSTANTIATE_TEST_SUITE_P (Table,
                          KeyAtExamples,
                          ::testing::Values (KeyCase { 26, 490, 36 },
                                             KeyCase { 26, 450, 36 },
                                             KeyCase { 585, 490, 83 },
                                             KeyCase { 585, 450, 83 },
                                             KeyCase { 41, 448, 37 }, // upper rows: black keys where they lie
                                             KeyCase { 52, 479, 37 },
                                             KeyCase { 52, 480, 38 }, // lower rows: always white
                                             KeyCase { 41, 498, 36 },
                                             KeyCase { 61, 460, 39 },
                                             KeyCase { 101, 460, 42 },
                                             KeyCase { 121, 460, 44 },
                                             KeyCase { 141, 460, 46 },
                                             KeyCase { 153, 460, 47 },
                                             KeyCase { 166, 460, 48 },
                                             KeyCase { 181, 460, 49 }, // second octave's C sharp
                                             KeyCase { 25, 460, -1 },
                                             KeyCase { 586, 460, -1 },
                                             KeyCase { 100, 447, -1 },
                                             KeyCase { 100, 499, -1 }));

TEST (ControlMapTest, BlackKeysAreFoundOnlyInTheUpperRows)
{
    for (int note = firstKeyNote; note <= lastKeyNote; ++note)
    {
        const auto key = keyBounds (note);
        const auto centre = centreOf ({ key.x, key.y, key.width, key.height });
        EXPECT_EQ (ControlMap::keyAt (centre), note) << "note " << note;

        if (isBlackKey (note))
        {
            // Row 485 is below the black keys, which end at y 479, so the same x must land on a
            // white neighbour.
            EXPECT_FALSE (isBlackKey (ControlMap::keyAt ({ centre.x, 485 }))) << "below note " << note;
        }
    }
}

TEST (ControlMapTest, SliderValuesComeFromTheTrackEnds)
{
    const auto& attackRow = sliderFor (ParamIDs::attack);
    const auto& glide = sliderFor (ParamIDs::glide);

    // Attack runs upwards over 216 - 127 = 89 pixels, and points beyond either end are clamped to
    // 1 or 0.
    EXPECT_FLOAT_EQ (ControlMap::sliderValueAt (attackRow, { 198, 127 }), 1.0f);
    EXPECT_FLOAT_EQ (ControlMap::sliderValueAt (attackRow, { 198, 216 }), 0.0f);
    EXPECT_FLOAT_EQ (ControlMap::sliderValueAt (attackRow, { 198, 50 }), 1.0f);
    EXPECT_FLOAT_EQ (ControlMap::sliderValueAt (attackRow, { 198, 300 }), 0.0f);
    // (216 - 171) / 89 = 45 / 89. The x of 0 is far off the track and must not matter, as a drag
    // may wander sideways.
    EXPECT_NEAR (ControlMap::sliderValueAt (attackRow, { 0, 171 }), 45.0f / 89.0f, 1e-6f);
    // Glide is horizontal, so here x decides and y is ignored.
    EXPECT_FLOAT_EQ (ControlMap::sliderValueAt (glide, { 119, 0 }), 0.0f);
    EXPECT_FLOAT_EQ (ControlMap::sliderValueAt (glide, { 166, 0 }), 1.0f);
}
} // namespace
