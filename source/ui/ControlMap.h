#pragma once

#include "EditorLayout.h"
#include "EnvelopeDisplay.h"

#include <array>

/** The editor's hit test: which control, key or envelope handle a base point names.

    Pure functions of the point and of the few values that move controls (slider positions,
    the envelope's shape, whether the save icon is shown), so the mouse code, the painting
    and the tests all ask the same questions the same way.
*/
namespace ControlMap
{
/** Everything the hit test needs to know about the instrument's current state. */
struct State
{
    std::array<float, EditorLayout::sliders.size()> sliderValues {}; // normalised, by row
    EnvelopeDisplay::Shape envelope;
    bool saveIconShown = false;
};

/** The control code under a base point (see EditorLayout::Control), first match winning:
    envelope handles and the infinite-loop glyph (nothing else inside the envelope display),
    then the sliders by row, then the fixed controls in their table order. */
int controlAt (juce::Point<int> point, const State& state) noexcept;

/** The envelope handle 0..3 within reach of a point given relative to the display, or -1. */
int handleAt (juce::Point<int> pointInDisplay, const EnvelopeDisplay::Shape& shape) noexcept;

/** The MIDI note of the on-screen key under a base point, or -1 off the keyboard. Black
    keys win in the upper rows where they lie. */
int keyAt (juce::Point<int> point) noexcept;

/** The parameter a switch code toggles or sets (mode buttons, SYNC, ALLFX, VELOCITY,
    infinite loop, power lamps, SMASH); nullptr for any other code. */
const char* switchParameter (int code) noexcept;

/** The normalised slider value a base point asks for: the track's far end is 1, its
    near end 0, clamped in between. */
float sliderValueAt (const EditorLayout::SliderRow& row, juce::Point<int> point) noexcept;
} // namespace ControlMap
