/*
 * Turns mouse events into parameter changes, notes and callbacks. mouseDown hit-tests the point
 * and records in the view state what was grabbed: a handle, a slider, a push button or a key.
 * mouseDrag and mouseUp go by that record, not by what lies under the pointer, so a drag keeps its
 * target after leaving it. Parameter gestures opened in mouseDown stay open through the drag and
 * are closed in mouseUp, so the three must be called in that order.
 */
#include "EditorInput.h"
#include "FileDrop.h"
#include "InstrumentForEditor.h"

using namespace EditorLayout;

namespace
{
constexpr int midiChannel = 1;
constexpr float keyVelocity = 0.9f;

bool isHandle (int code) noexcept { return code >= Control::firstHandle && code < Control::firstHandle + 4; }
bool isSliderRow (int code) noexcept { return code >= 0 && code < (int) sliders.size(); }

/** The pressedButton number of a push button that acts on release, or -1. */
int pushButtonNumber (int code) noexcept
{
    // These numbers index pushButtonCodes and select the case in releasePressedButton, so a new
    // button needs an entry in all three places.
    switch (code)
    {
        case Control::presets:
            return 0;
        case Control::previousPreset:
            return 1;
        case Control::nextPreset:
            return 2;
        case Control::tuneDown:
            return 3;
        case Control::tuneUp:
            return 4;
        default:
            return -1;
    }
}

// The inverse of pushButtonNumber: entry n is the control code of button n.
constexpr std::array<int, 5> pushButtonCodes { Control::presets,
                                               Control::previousPreset,
                                               Control::nextPreset,
                                               Control::tuneDown,
                                               Control::tuneUp };

// Dragging can take the pointer well outside the display, so the value is limited to the 0 to 1
// range that parameters accept. A null parameter is skipped.
void setClamped (juce::RangedAudioParameter* p, float normalised)
{
    if (p != nullptr)
        p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
}

// Invoking an empty std::function throws, so a callback left unset is passed over.
void call (const std::function<void()>& callback)
{
    if (callback)
        callback();
}
} // namespace

EditorInput::EditorInput (InstrumentForEditor& i,
                          EditorViewState& viewState,
                          EditorParameters& editorParameters,
                          Callbacks windowCallbacks)
    : instrument (i), view (viewState), parameters (editorParameters), callbacks (std::move (windowCallbacks))
{
}

//==============================================================================
int EditorInput::controlAt (juce::Point<int> basePosition) const
{
    return ControlMap::controlAt (basePosition, parameters.controlState (instrument.isPresetModified()));
}

// Does nothing outside a slider drag, because sliderParam is null then. The row check guards the
// table index.
void EditorInput::setSliderFromPoint (int row, juce::Point<int> basePosition)
{
    if (isSliderRow (row) && sliderParam != nullptr)
        sliderParam->setValueNotifyingHost (ControlMap::sliderValueAt (sliders[(size_t) row], basePosition));
}

//==============================================================================
bool EditorInput::mouseDown (juce::Point<int> point, const juce::ModifierKeys& mods)
{
    if (mods.isRightButtonDown())
    {
        call (callbacks.showZoomMenu);
        return false;
    }

    const auto code = controlAt (point);

    if (isHandle (code))
    {
        view.dragHandle = code - Control::firstHandle;

        // One row per handle, one column per entry of handleParams. Code 501 gives handle 1, which
        // sets decay by its horizontal and sustain by its vertical position; dragHandleTo relies
        // on this column order.
        static constexpr std::array<std::array<const char*, 2>, 4> handleParameterIds { {
            { ParamIDs::attack, nullptr },
            { ParamIDs::decay, ParamIDs::sustain },
            { ParamIDs::sustain, nullptr },
            { ParamIDs::release, nullptr },
        } };

        for (size_t i = 0; i < handleParams.size(); ++i)
        {
            // Both entries are written on each press, so an unused second one is null and is
            // skipped later.
            const auto* id = handleParameterIds[(size_t) view.dragHandle][i];
            handleParams[i] = id != nullptr ? parameters.parameter (id) : nullptr;

            if (handleParams[i] != nullptr)
                handleParams[i]->beginChangeGesture();
        }
    }
    else if (isSliderRow (code))
    {
        view.dragSlider = code;
        sliderParam = parameters.sliderParameter ((size_t) code);

        if (sliderParam != nullptr)
            sliderParam->beginChangeGesture();

        // The slider jumps to the pressed point at once. The gesture is already open here, so the
        // jump belongs to it.
        setSliderFromPoint (code, point);
    }
    else if (code == Control::mono || code == Control::poly)
    {
        // Set, not toggled: pressing MONO while mono is on still sends its gesture.
        parameters.change (ParamIDs::mono, code == Control::mono ? 1.0f : 0.0f);
    }
    else if (code == Control::flange || code == Control::doubler)
    {
        parameters.change (ParamIDs::fdMode, code == Control::doubler ? 1.0f : 0.0f);
    }
    else if (auto* switchId = ControlMap::switchParameter (code))
    {
        // Switches act on the press itself, unlike the push buttons below, which only note their
        // number until the release.
        parameters.toggle (switchId);
    }
    else if (pushButtonNumber (code) >= 0)
    {
        view.pressedButton = pushButtonNumber (code);
    }
    else if (code == Control::saveIcon)
    {
        call (callbacks.saveClicked);
    }
    else if (code == Control::keyboard)
    {
        // A point in the keyboard area may have no key, which gives a negative note and no sound.
        // Otherwise activeKey remembers the note that mouseDrag or mouseUp has to stop.
        view.activeKey = ControlMap::keyAt (point);

        if (view.activeKey >= 0)
            instrument.keyboard().noteOn (midiChannel, view.activeKey, keyVelocity);
    }

    return true;
}

void EditorInput::dragHandleTo (juce::Point<int> basePosition)
{
    const auto rx = (float) (basePosition.x - envelopeDisplay.x);
    const auto ry = (float) (basePosition.y - envelopeDisplay.y);
    // Cut to whole pixels just as envelopePoints does; without that, the decay and release handles
    // could sit up to a pixel off the pointer for each run.
    const auto attackRun = (float) (int) (30.0f * parameters.normalisedValue (ParamIDs::attack));
    const auto decayRun = (float) (int) (32.0f * parameters.normalisedValue (ParamIDs::decay));
    // Row 4 is full sustain and row 69 is none. At row 30 this gives 1 - 26 / 65 = 0.6, which
    // envelopePoints places at 4 + 65 * 0.4 = 30 again.
    const auto sustainFromY = 1.0f - (ry - 4.0f) / 65.0f;

    // These invert the handle positions, so the handle follows the pointer.
    switch (view.dragHandle)
    {
        case 0:
            setClamped (handleParams[0], (rx - 7.0f) / 30.0f);
            break;
        case 1:
            // The decay point lies at 11 plus both runs. With attack at 0.5 the attack run is 15,
            // so a pointer at 42 gives (42 - 11 - 15) / 32 = 0.5.
            setClamped (handleParams[0], (rx - 11.0f - attackRun) / 32.0f);
            setClamped (handleParams[1], sustainFromY);
            break;
        case 2:
            setClamped (handleParams[0], sustainFromY);
            break;
        case 3:
            // The release point starts 24 pixels right of the decay point, hence 11 + 24 = 35
            // before the two runs.
            setClamped (handleParams[0], (rx - 35.0f - attackRun - decayRun) / 32.0f);
            break;
        default:
            break;
    }
}

bool EditorInput::mouseDrag (juce::Point<int> point)
{
    if (view.dragHandle >= 0)
    {
        dragHandleTo (point);
    }
    else if (view.dragSlider >= 0)
    {
        setSliderFromPoint (view.dragSlider, point);
    }
    else
    {
        // No key is held, so there is nothing to slide. This also holds after sliding off the
        // keys: coming back stays silent until the next press.
        if (view.activeKey < 0)
            return false;

        const auto note = ControlMap::keyAt (point);

        if (note == view.activeKey)
            return false;

        // The old note is stopped before activeKey is overwritten, since nothing else remembers
        // which one is sounding.
        instrument.keyboard().noteOff (midiChannel, view.activeKey, 0.0f);
        view.activeKey = note;

        if (note >= 0)
            instrument.keyboard().noteOn (midiChannel, note, keyVelocity);
    }

    return true;
}

void EditorInput::mouseUp (juce::Point<int> point, const juce::ModifierKeys& mods)
{
    if (view.dragHandle >= 0)
    {
        // Ends each gesture that mouseDown began, then clears the pointer so that it cannot be
        // ended twice.
        for (auto*& p : handleParams)
        {
            if (p != nullptr)
                p->endChangeGesture();

            p = nullptr;
        }

        view.dragHandle = -1;
    }

    if (view.dragSlider >= 0 && sliderParam != nullptr)
    {
        sliderParam->endChangeGesture();
        sliderParam = nullptr;
        view.dragSlider = -1;
    }

    if (view.activeKey >= 0)
    {
        instrument.keyboard().noteOff (midiChannel, view.activeKey, 0.0f);
        view.activeKey = -1;
    }

    if (view.pressedButton >= 0)
    {
        // The button is marked as up before its action runs, so a menu or repaint started by a
        // callback does not see it still pressed.
        const auto button = view.pressedButton;
        view.pressedButton = -1;
        releasePressedButton (button, point, mods);
    }
}

void EditorInput::releasePressedButton (int button, juce::Point<int> releasePoint, const juce::ModifierKeys& mods)
{
    // A button acts only when released on itself.
    if (controlAt (releasePoint) != pushButtonCodes[(size_t) button])
        return;

    switch (button)
    {
        case 0:
            call (callbacks.showMainMenu);
            break;
        case 1:
        case 2:
            // The callback runs only when stepPreset reports success; button 1 steps back and
            // button 2 forward.
            if (instrument.stepPreset (button == 1 ? -1 : 1))
                call (callbacks.presetChanged);
            break;
        case 3:
        case 4:
            if (parameters.stepTune (button == 3, mods.isShiftDown()))
                view.showTuneReadout();
            break;
        default:
            break;
    }
}

bool EditorInput::mouseMove (juce::Point<int> point)
{
    const auto code = controlAt (point);
    const auto note = code == Control::keyboard ? ControlMap::keyAt (point) : -1;

    // The note is compared as well as the code, because moving from one key to the next keeps the
    // keyboard's code yet changes the highlighted key.
    if (code == view.hoverControl && note == view.activeKey)
        return false;

    view.hoverControl = code;
    // While no mouse button is down, activeKey is just the hovered key. No note is sent for it.
    view.activeKey = note;
    return true;
}

void EditorInput::mouseExit()
{
    view.hoverControl = -1;
    view.activeKey = -1;
}

juce::MouseCursor::StandardCursorType EditorInput::cursorFor (int control) noexcept
{
    const bool inert = control == Control::none || control == Control::logo;
    return inert ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor;
}

//==============================================================================
bool EditorInput::isInterestedInFileDrag (const juce::StringArray& files)
{
    return FileDrop::firstAcceptedAudioFile (files).isNotEmpty();
}

void EditorInput::fileDragEnter() { view.dragHover = true; }

void EditorInput::fileDragExit() { view.dragHover = false; }

void EditorInput::filesDropped (const juce::StringArray& files)
{
    view.dragHover = false;

    // When several files are dropped, the first accepted one is loaded and the others are ignored.
    const auto path = FileDrop::firstAcceptedAudioFile (files);

    // juce::File expects an absolute path, so anything else is dropped without loading or calling
    // back.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
    {
        // Decoding runs right here, so the window shows the result on its next paint.
        FileDrop::loadSampleAndShowName (instrument, juce::File (path));
        call (callbacks.sampleLoaded);
    }
}
