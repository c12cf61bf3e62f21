/*
 * Drives the editor with simulated mouse events and checks what reaches the parameters, the
 * keyboard state and the editor's own press, drag and hover state. The fixture opens a fresh
 * editor on a prepared processor, and the tests then send presses, drags and releases at fixed
 * points of the unscaled layout. GestureLog and NoteLog record from the moment they are created,
 * so each one is set up before the events it has to count. Values are read back from the
 * processor, while KettlewaxEditorProbe exposes state that has no public result, such as the
 * control being dragged. Order matters within a test, because a drag or release acts on what the
 * last press took hold of.
 */
#include "EditorTestSupport.h"

namespace
{
using namespace editortest;
using juce::Point;

const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };

/** Every mouse test runs at 100 % and at 200 %: the events carry window positions and the
    editor must bring them back to base coordinates. */
class EditorMouseTest : public ::testing::TestWithParam<float>
{
protected:
    // The zoom is stored before the editor opens, so the editor finds it there when it starts. The
    // modified flag is cleared last, so whatever happened during opening cannot leave it set. If
    // the editor is null, the fatal assertion makes GoogleTest skip the test body, which
    // dereferences it without a check.
    void SetUp() override
    {
        processor = testhelpers::makePreparedProcessor();
        partsOf (*processor).hostState.guiScale.store (GetParam());
        editor = openEditor (*processor);
        ASSERT_NE (editor, nullptr);
        partsOf (*processor).handOff.presetModified.store (false);
    }

    // Declared before the editor so that it is destroyed after it: members go in reverse order,
    // and the editor was opened on this processor.
    std::unique_ptr<KettlewaxAudioProcessor> processor;
    EditorPtr editor;
};

// The track runs from y 127 (maximum) to y 216 (minimum), 89 pixels. At y 171 the pointer is 216 -
// 171 = 45 pixels above the bottom, which gives 45 / 89. The value follows the pointer, is clamped
// beyond both ends, and the whole movement from press to release is one gesture.
TEST_P (EditorMouseTest, SliderPressAndDragSetTheParameterInsideOneGesture)
{
    GestureLog log (*processor, ParamIDs::attack);

    press (*editor, { 198, 127 });
    EXPECT_FLOAT_EQ (normalised (*processor, ParamIDs::attack), 1.0f);
    EXPECT_FLOAT_EQ (plain (*processor, ParamIDs::attack), 4000.0f);
    EXPECT_EQ (KettlewaxEditorProbe::dragSlider (*editor), 0);

    drag (*editor, { 198, 171 });
    EXPECT_NEAR (normalised (*processor, ParamIDs::attack), 45.0f / 89.0f, 1e-5f);

    drag (*editor, { 198, 216 });
    EXPECT_FLOAT_EQ (normalised (*processor, ParamIDs::attack), 0.0f);
    EXPECT_FLOAT_EQ (plain (*processor, ParamIDs::attack), 1.0f);

    drag (*editor, { 400, 300 }); // far below and beside the track: held at the end
    EXPECT_FLOAT_EQ (normalised (*processor, ParamIDs::attack), 0.0f);
    drag (*editor, { 198, 20 });
    EXPECT_FLOAT_EQ (normalised (*processor, ParamIDs::attack), 1.0f);

    // The gesture is still open after the last drag; the release has to close it, or a host would
    // go on treating the parameter as held.
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 0);
    release (*editor, { 198, 20 });
    EXPECT_EQ (log.ends, 1);
    // One press and four drags make five changes. The drag to { 400, 300 } counts although the
    // value was already 0, and the release adds none.
    EXPECT_EQ (log.changes, 5);
    EXPECT_TRUE (log.allChangesInsideGesture);
    EXPECT_EQ (KettlewaxEditorProbe::dragSlider (*editor), -1);
    EXPECT_TRUE (partsOf (*processor).handOff.presetModified.load());
}

// This track is horizontal: x 119 is the minimum and x 166 the maximum, 47 pixels apart. The press
// sets the value at once, before any drag.
TEST_P (EditorMouseTest, GlideTrackEndsAreItsMinimumAndMaximum)
{
    press (*editor, { 119, 214 });
    EXPECT_FLOAT_EQ (normalised (*processor, ParamIDs::glide), 0.0f);
    drag (*editor, { 166, 214 });
    EXPECT_FLOAT_EQ (normalised (*processor, ParamIDs::glide), 1.0f);
    EXPECT_FLOAT_EQ (plain (*processor, ParamIDs::glide), 2000.0f);
    release (*editor, { 166, 214 });
}

// Pairs a parameter ID with a point on its switch, in unscaled layout coordinates. The ID also
// labels the failure messages.
struct SwitchCase
{
    const char* id;
    Point<int> point;
};

// The switch flips on the press, with its gesture begun and ended before the release arrives. The
// closing click flips it back, so each parameter ends on the side where it started.
TEST_P (EditorMouseTest, SwitchesToggleOnPressEachInAGestureOfItsOwn)
{
    const SwitchCase cases[] = {
        { ParamIDs::velOn, { 240, 89 } },    { ParamIDs::dlSync, { 119, 270 } },  { ParamIDs::wbSync, { 404, 270 } },
        { ParamIDs::fdPower, { 579, 89 } },  { ParamIDs::dlPower, { 147, 270 } }, { ParamIDs::rvPower, { 286, 270 } },
        { ParamIDs::wbPower, { 432, 270 } }, { ParamIDs::stPower, { 579, 270 } }, { ParamIDs::allFx, { 634, 104 } },
        { ParamIDs::mbOn, { 634, 128 } },    { ParamIDs::infLoop, { 150, 139 } },
    };

    for (const auto& c : cases)
    {
        // A new log for each case starts its counts at zero, so the expected single begin and end
        // belong to this switch alone.
        GestureLog log (*processor, c.id);
        const bool before = normalised (*processor, c.id) > 0.5f;

        press (*editor, c.point);
        EXPECT_NE (normalised (*processor, c.id) > 0.5f, before) << c.id;
        EXPECT_EQ (log.begins, 1) << c.id;
        EXPECT_EQ (log.ends, 1) << c.id;
        EXPECT_TRUE (log.allChangesInsideGesture) << c.id;

        release (*editor, { 5, 5 }); // where it is released does not matter
        EXPECT_NE (normalised (*processor, c.id) > 0.5f, before) << c.id;

        click (*editor, c.point);
        EXPECT_EQ (normalised (*processor, c.id) > 0.5f, before) << c.id;
    }
}

// These buttons select a fixed value instead of toggling: MONO sets 1 and POLY 0, DOUBLE sets 1
// and FLANGE 0. Pressing the one that is already selected still sends a full gesture with one
// change.
TEST_P (EditorMouseTest, ModeButtonsSetTheirValueEvenWhenItIsAlreadySet)
{
    GestureLog mono (*processor, ParamIDs::mono);
    setNormalised (*processor, ParamIDs::mono, 1.0f);
    // The direct set above may already have been logged as a change, so the press is measured
    // against this count. It opens no gesture, which is why begins can be compared with 1
    // outright.
    const auto changesBefore = mono.changes;

    press (*editor, { 290, 89 }); // MONO while mono is on
    EXPECT_FLOAT_EQ (normalised (*processor, ParamIDs::mono), 1.0f);
    EXPECT_EQ (mono.begins, 1);
    EXPECT_EQ (mono.ends, 1);
    EXPECT_EQ (mono.changes, changesBefore + 1);
    release (*editor, { 290, 89 });

    click (*editor, { 330, 89 }); // POLY
    EXPECT_FLOAT_EQ (normalised (*processor, ParamIDs::mono), 0.0f);

    click (*editor, { 551, 89 }); // DOUBLE
    EXPECT_FLOAT_EQ (normalised (*processor, ParamIDs::fdMode), 1.0f);
    click (*editor, { 510, 89 }); // FLANGE
    EXPECT_FLOAT_EQ (normalised (*processor, ParamIDs::fdMode), 0.0f);
    // A second click on the same button must leave the value at 0; a toggle would bring it back to
    // 1.
    click (*editor, { 510, 89 });
    EXPECT_FLOAT_EQ (normalised (*processor, ParamIDs::fdMode), 0.0f);
}

// A press merely arms the button, here number 4, and the step happens on a release over that same
// button. Releasing elsewhere, on the other tune button, or after a press outside changes nothing
// and clears the armed state.
TEST_P (EditorMouseTest, TuneButtonsActOnlyWhenReleasedOnThemselves)
{
    testhelpers::setParameter (*processor, ParamIDs::tune, 0.0f);
    // Created after the parameter is reset to 0, so that the reset does not count and changes can
    // be expected to stay at 0 through the three cancelled attempts.
    GestureLog log (*processor, ParamIDs::tune);

    press (*editor, { 85, 222 });
    EXPECT_EQ (KettlewaxEditorProbe::pressedButton (*editor), 4);
    EXPECT_EQ (log.changes, 0);
    release (*editor, { 300, 300 });
    EXPECT_FLOAT_EQ (plain (*processor, ParamIDs::tune), 0.0f);
    EXPECT_EQ (KettlewaxEditorProbe::pressedButton (*editor), -1);

    press (*editor, { 56, 222 }); // pressed on -1, released on +1
    release (*editor, { 85, 222 });
    EXPECT_FLOAT_EQ (plain (*processor, ParamIDs::tune), 0.0f);

    press (*editor, { 300, 300 }); // pressed outside, released on +1
    release (*editor, { 85, 222 });
    EXPECT_FLOAT_EQ (plain (*processor, ParamIDs::tune), 0.0f);
    EXPECT_EQ (log.changes, 0);

    // One click up and two down give 0 + 1 - 1 - 1 = -1 semitone. Each completed click is a
    // gesture of its own, hence three begins and three ends.
    click (*editor, { 85, 222 });
    EXPECT_NEAR (plain (*processor, ParamIDs::tune), 1.0f, 1e-4f);
    EXPECT_EQ (KettlewaxEditorProbe::tuneDisplayTicks (*editor), 45);
    click (*editor, { 56, 222 });
    click (*editor, { 56, 222 });
    EXPECT_NEAR (plain (*processor, ParamIDs::tune), -1.0f, 1e-4f);
    EXPECT_EQ (log.begins, 3);
    EXPECT_EQ (log.ends, 3);
    EXPECT_TRUE (log.allChangesInsideGesture);
}

// With shift the step is 0.01 instead of 1: up once and down twice gives -0.01. Near the limits a
// full step is cut short: 47.5 + 1 stops at 48, and -47.99 - 1 stops at -48. A further click at
// the limit leaves the value there.
TEST_P (EditorMouseTest, TuneStepsByACentWithShiftAndStopsAt48)
{
    testhelpers::setParameter (*processor, ParamIDs::tune, 0.0f);
    click (*editor, { 85, 222 }, shift);
    EXPECT_NEAR (plain (*processor, ParamIDs::tune), 0.01f, 1e-4f);
    click (*editor, { 56, 222 }, shift);
    click (*editor, { 56, 222 }, shift);
    EXPECT_NEAR (plain (*processor, ParamIDs::tune), -0.01f, 1e-4f);

    testhelpers::setParameter (*processor, ParamIDs::tune, 47.5f);
    click (*editor, { 85, 222 });
    EXPECT_NEAR (plain (*processor, ParamIDs::tune), 48.0f, 1e-4f);
    click (*editor, { 85, 222 });
    EXPECT_NEAR (plain (*processor, ParamIDs::tune), 48.0f, 1e-4f);

    testhelpers::setParameter (*processor, ParamIDs::tune, -47.99f);
    click (*editor, { 56, 222 });
    EXPECT_NEAR (plain (*processor, ParamIDs::tune), -48.0f, 1e-4f);
}

// Dragging across the keys works as a glissando: entering a new key ends the old note before
// starting the next. Leaving the keyboard ends the note and also the glissando, so coming back
// with the button still down stays silent.
TEST_P (EditorMouseTest, KeyboardPlaysOneNotePerKeyPassedAndEndsEach)
{
    NoteLog notes (partsOf (*processor).keyboardState);

    press (*editor, { 36, 490 }); // C (36)
    drag (*editor, { 38, 490 }); // same key: nothing
    drag (*editor, { 56, 490 }); // D (38)
    drag (*editor, { 62, 460 }); // D sharp (39), upper rows
    drag (*editor, { 62, 520 }); // off the keyboard: the note ends
    drag (*editor, { 80, 490 }); // back on: no new note until the next press
    release (*editor, { 80, 490 });

    const std::vector<std::pair<bool, int>> expected { { true, 36 },  { false, 36 }, { true, 38 },
                                                       { false, 38 }, { true, 39 },  { false, 39 } };
    // Fatal, because the loop below indexes both lists by the expected size.
    ASSERT_EQ (notes.events.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (notes.events[i].on, expected[i].first) << i;
        EXPECT_EQ (notes.events[i].note, expected[i].second) << i;
        EXPECT_EQ (notes.events[i].channel, 1) << i;

        if (notes.events[i].on)
        {
            EXPECT_FLOAT_EQ (notes.events[i].velocity, 0.9f) << i;
        }
    }

    // The mask 0xffff covers all 16 MIDI channels, so a note left hanging on a channel other than
    // 1 would be found as well. The range is the 48 notes from 36 to 83.
    for (int note = 36; note <= 83; ++note)
        EXPECT_FALSE (partsOf (*processor).keyboardState.isNoteOnForChannels (0xffff, note));
}

// Covers the plain case without a drag, on note 83, the top of the range: one note-on at the press
// and one note-off at the release, on channel 1.
TEST_P (EditorMouseTest, ReleasingOnTheKeyboardEndsTheHeldNote)
{
    NoteLog notes (partsOf (*processor).keyboardState);
    press (*editor, { 585, 460 });
    EXPECT_TRUE (partsOf (*processor).keyboardState.isNoteOn (1, 83));
    release (*editor, { 585, 460 });
    EXPECT_FALSE (partsOf (*processor).keyboardState.isNoteOn (1, 83));
    EXPECT_EQ (notes.events.size(), 2u);
}

// With these values the two handles are 4 pixels apart, and x 9 is 2 pixels from each. The tie
// goes to handle 0, so attack gets the gesture and decay none.
TEST_P (EditorMouseTest, OverlappingHandlesAtTheMinimumPickHandleZero)
{
    setNormalised (*processor, ParamIDs::attack, 0.0f);
    setNormalised (*processor, ParamIDs::decay, 0.0f);
    setNormalised (*processor, ParamIDs::sustain, 1.0f);
    GestureLog attack (*processor, ParamIDs::attack);
    GestureLog decay (*processor, ParamIDs::decay);

    press (*editor, { 39 + 9, 109 + 4 }); // between handle 0 (7, 4) and handle 1 (11, 4)
    EXPECT_EQ (KettlewaxEditorProbe::dragHandle (*editor), 0);
    EXPECT_EQ (attack.begins, 1);
    EXPECT_EQ (decay.begins, 0);

    // The display's origin is (39, 109), so the points are written as origin plus local position.
    // Handle 0 runs from x 7 at attack 0 with a travel of 30 pixels: (22 - 7) / 30 = 0.5. At x 80
    // it is far past the end and held at 1.
    drag (*editor, { 39 + 22, 109 + 30 });
    EXPECT_NEAR (normalised (*processor, ParamIDs::attack), 0.5f, 1e-5f);
    drag (*editor, { 39 + 80, 109 });
    EXPECT_FLOAT_EQ (normalised (*processor, ParamIDs::attack), 1.0f);
    release (*editor, { 39 + 80, 109 });

    EXPECT_EQ (attack.ends, 1);
    EXPECT_TRUE (attack.allChangesInsideGesture);
    EXPECT_EQ (KettlewaxEditorProbe::dragHandle (*editor), -1);
}

// One handle drives two parameters, so the press opens a gesture on both and the release closes
// both. Horizontally, (27 - 11) / 32 gives decay 0.5. Vertically, sustain is 1 at y 4 and 0 at y
// 69, so 13 pixels below the top gives 1 - 13 / 65 = 0.8.
TEST_P (EditorMouseTest, DecayHandleMovesDecayAndSustainTogether)
{
    setNormalised (*processor, ParamIDs::attack, 0.0f);
    setNormalised (*processor, ParamIDs::decay, 0.0f);
    setNormalised (*processor, ParamIDs::sustain, 0.0f);
    GestureLog decay (*processor, ParamIDs::decay);
    GestureLog sustain (*processor, ParamIDs::sustain);

    press (*editor, { 39 + 11, 109 + 69 }); // handle 1 at (11, 69)
    EXPECT_EQ (KettlewaxEditorProbe::dragHandle (*editor), 1);
    drag (*editor, { 39 + 27, 109 + 4 + 13 });
    EXPECT_NEAR (normalised (*processor, ParamIDs::decay), 0.5f, 1e-5f);
    EXPECT_NEAR (normalised (*processor, ParamIDs::sustain), 0.8f, 1e-5f);
    release (*editor, { 39 + 27, 109 + 17 });

    EXPECT_EQ (decay.begins, 1);
    EXPECT_EQ (decay.ends, 1);
    EXPECT_EQ (sustain.begins, 1);
    EXPECT_EQ (sustain.ends, 1);
    EXPECT_TRUE (decay.allChangesInsideGesture && sustain.allChangesInsideGesture);
}

// The point is (21, 66) within the display. Comparing the state as XML also catches a change to a
// parameter that has no log here.
TEST_P (EditorMouseTest, APressOnTheDisplayAwayFromHandlesDoesNothing)
{
    GestureLog attack (*processor, ParamIDs::attack);
    const auto before = partsOf (*processor).parameters.copyState().toXmlString();
    click (*editor, { 60, 175 });
    EXPECT_EQ (attack.begins, 0);
    EXPECT_EQ (partsOf (*processor).parameters.copyState().toXmlString(), before);
}

// The points lie on a slider, a switch, a tune button, the keyboard, the envelope display and an
// empty spot. Each would react differently to the left button, but here the sole effect is one
// more menu request.
TEST_P (EditorMouseTest, RightClickOnlyAsksForTheZoomMenu)
{
    NoteLog notes (partsOf (*processor).keyboardState);
    GestureLog attack (*processor, ParamIDs::attack);
    GestureLog velocity (*processor, ParamIDs::velOn);
    const auto before = partsOf (*processor).parameters.copyState().toXmlString();

    int requests = 0, counted = 0;
    KettlewaxEditorProbe::countZoomMenuRequests (*editor, counted);

    for (const auto point : { Point<int> (198, 127),
                              Point<int> (240, 89),
                              Point<int> (85, 222),
                              Point<int> (100, 490),
                              Point<int> (52, 113),
                              Point<int> (5, 5) })
    {
        press (*editor, point, rightButton);
        // The count has to rise on the press, before the release is sent.
        EXPECT_EQ (counted, ++requests);
        release (*editor, point);
    }

    EXPECT_EQ (partsOf (*processor).parameters.copyState().toXmlString(), before);
    EXPECT_EQ (attack.begins + velocity.begins, 0);
    EXPECT_TRUE (notes.events.empty());
    EXPECT_EQ (KettlewaxEditorProbe::pressedButton (*editor), -1);
    EXPECT_EQ (KettlewaxEditorProbe::dragSlider (*editor), -1);
}

// The hit test itself depends on the modified flag: the icon's point belongs to no control (-1)
// until the flag is set, then to control 306. No repaint or mouse event is needed in between.
TEST_P (EditorMouseTest, SaveIconIsInertWhileUnmodified)
{
    press (*editor, { 567, 54 });
    EXPECT_EQ (KettlewaxEditorProbe::input (*editor).controlAt ({ 567, 54 }), -1);
    release (*editor, { 567, 54 });

    partsOf (*processor).handOff.presetModified.store (true);
    EXPECT_EQ (KettlewaxEditorProbe::input (*editor).controlAt ({ 567, 54 }), 306);
}

// The keyboard is one control, 400, with the key under the pointer tracked separately. Moving on
// to control 350 must clear that key, and although this control takes the hover, the cursor
// returns to normal.
TEST_P (EditorMouseTest, HoverFollowsControlsAndKeysAndLeavesWithThePointer)
{
    hover (*editor, { 198, 127 });
    EXPECT_EQ (KettlewaxEditorProbe::hoverControl (*editor), 0);
    EXPECT_EQ (editor->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    hover (*editor, { 62, 460 });
    EXPECT_EQ (KettlewaxEditorProbe::hoverControl (*editor), 400);
    EXPECT_EQ (KettlewaxEditorProbe::activeKey (*editor), 39);

    hover (*editor, { 636, 469 });
    EXPECT_EQ (KettlewaxEditorProbe::hoverControl (*editor), 350);
    EXPECT_EQ (KettlewaxEditorProbe::activeKey (*editor), -1);
    EXPECT_EQ (editor->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    editor->mouseExit (mouseEventAt (*editor, { 699, 539 }, {}));
    EXPECT_EQ (KettlewaxEditorProbe::hoverControl (*editor), -1);
}

// The parameter is the zoom factor, so each test above runs three times, and zoomName supplies the
// suffix of the test names.
INSTANTIATE_TEST_SUITE_P (Zoom, EditorMouseTest, ::testing::Values (1.0f, 2.0f, 3.0f), zoomName);
} // namespace
