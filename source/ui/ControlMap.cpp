#include "ControlMap.h"

namespace ControlMap
{
using namespace EditorLayout;

int handleAt (juce::Point<int> pointInDisplay, const EnvelopeDisplay::Shape& shape) noexcept
{
    const auto p = EnvelopeDisplay::points (shape);

    // In handle order, so where handles overlap (attack and decay at minimum) the earlier one wins.
    for (int handle = 0; handle < 4; ++handle)
    {
        // Point 0 of the shape is not a handle, so handle 0 sits at point 1 and handle 3 at point
        // 4.
        const auto h = p[(size_t) handle + 1];

        if (std::abs (pointInDisplay.x - h.x) <= handleReach && std::abs (pointInDisplay.y - h.y) <= handleReach)
            return handle;
    }

    return -1;
}

int controlAt (juce::Point<int> point, const State& state) noexcept
{
    if (envelopeDisplay.contains (point))
    {
        // Handles are tested relative to the display but the glyph below in base coordinates; a
        // handle lying over the glyph wins.
        const auto handle = handleAt (point - envelopeDisplay.getPosition(), state.envelope);

        if (handle >= 0)
            return Control::firstHandle + handle;

        return infinityGlyph.contains (point) ? Control::infiniteLoop : Control::none;
    }

    // A slider's control code is its row index, so the order of the rows fixes the codes.
    for (size_t row = 0; row < sliders.size(); ++row)
        if (sliders[row].hitBounds (state.sliderValues[row]).contains (point))
            return (int) row;

    for (const auto& control : fixedControls)
    {
        // A hidden icon is skipped rather than ending the search, so a later control under the
        // same point can still match.
        if (control.code == Control::saveIcon && ! state.saveIconShown)
            continue;

        if (control.bounds.contains (point))
            return control.code;
    }

    return Control::none;
}

int keyAt (juce::Point<int> point) noexcept
{
    if (! keyboardArea.contains (point))
        return -1;

    for (int note = firstKeyNote; note <= lastKeyNote; ++note)
    {
        if (! isBlackKey (note))
            continue;

        const auto key = keyBounds (note);

        if (key.x <= point.x && point.x < key.x + blackKeyWidth && keyTop <= point.y
            && point.y < keyTop + blackKeyHeight)
            return note;
    }

    const int white = juce::jmin ((point.x - keyboardArea.x) / 20, 27);
    return firstKeyNote + 12 * (white / 7) + whiteKeySemitones[(size_t) (white % 7)];
}

const char* switchParameter (int code) noexcept
{
    switch (code)
    {
        // Mono and poly share one parameter, as do flange and doubler, so the returned ID does not
        // tell which of the pair was hit.
        case Control::mono:
        case Control::poly:
            return ParamIDs::mono;
        case Control::flange:
        case Control::doubler:
            return ParamIDs::fdMode;
        case Control::delaySync:
            return ParamIDs::dlSync;
        case Control::wobbleSync:
            return ParamIDs::wbSync;
        case Control::allFx:
            return ParamIDs::allFx;
        case Control::velocity:
            return ParamIDs::velOn;
        case Control::infiniteLoop:
            return ParamIDs::infLoop;
        case Control::flangerPower:
            return ParamIDs::fdPower;
        case Control::delayPower:
            return ParamIDs::dlPower;
        case Control::reverbPower:
            return ParamIDs::rvPower;
        case Control::wobblePower:
            return ParamIDs::wbPower;
        case Control::saturationPower:
            return ParamIDs::stPower;
        case Control::smash:
            return ParamIDs::mbOn;
        default:
            return nullptr;
    }
}

float sliderValueAt (const SliderRow& row, juce::Point<int> point) noexcept
{
    const auto length = (float) row.length();
    const auto v = row.vertical ? (float) (row.end - point.y) / length : (float) (point.x - row.start) / length;
    return juce::jlimit (0.0f, 1.0f, v);
}
} // namespace ControlMap
