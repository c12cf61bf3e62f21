#pragma once

#include "EditorParameters.h"
#include "EditorViewState.h"

#include <functional>

class InstrumentForEditor;

/** What the mouse and dropped files do to the instrument: the hit test, slider and envelope
    drags, switches, push buttons that act on release, the on-screen keyboard, and sample
    files dropped onto the window.

    Every parameter change from the mouse goes through the parameter object inside a change
    gesture, so hosts record automation and the processor marks the sound as modified.
    Positions are in base coordinates. After a handler the window repaints, unless the
    handler returned false. What lies beyond the instrument (menus, dialogs, the window's
    refreshes) the handlers ask for through the callbacks. Message thread only.
*/
class EditorInput
{
public:
    struct Callbacks
    {
        std::function<void()> showMainMenu; // PRESETS released on itself
        std::function<void()> showZoomMenu; // a right click
        std::function<void()> saveClicked; // the save icon
        std::function<void()> presetChanged; // a preset arrow loaded another preset
        std::function<void()> sampleLoaded; // a dropped file was loaded (or refused)
    };

    EditorInput (InstrumentForEditor&, EditorViewState&, EditorParameters&, Callbacks);

    /** The control code under a base point (see EditorLayout::Control), or -1. */
    int controlAt (juce::Point<int> basePosition) const;

    bool mouseMove (juce::Point<int> basePosition);
    void mouseExit();
    bool mouseDown (juce::Point<int> basePosition, const juce::ModifierKeys&);
    bool mouseDrag (juce::Point<int> basePosition);
    void mouseUp (juce::Point<int> basePosition, const juce::ModifierKeys&);

    /** The pointer over a control shows a hand, elsewhere the normal arrow. */
    static juce::MouseCursor::StandardCursorType cursorFor (int control) noexcept;

    // Files dragged onto the window load as if chosen in the load-sample dialog; the whole
    // window is one drop zone.
    static bool isInterestedInFileDrag (const juce::StringArray& files);
    void fileDragEnter();
    void fileDragExit();
    void filesDropped (const juce::StringArray& files);

private:
    friend struct KettlewaxEditorProbe; // lets the tests stand in for the menus

    InstrumentForEditor& instrument;
    EditorViewState& view;
    EditorParameters& parameters;
    Callbacks callbacks;

    std::array<juce::RangedAudioParameter*, 2> handleParams {};
    juce::RangedAudioParameter* sliderParam = nullptr;

    void setSliderFromPoint (int row, juce::Point<int> basePosition);
    void dragHandleTo (juce::Point<int> basePosition);
    void releasePressedButton (int button, juce::Point<int> releasePoint, const juce::ModifierKeys&);

    JUCE_DECLARE_NON_COPYABLE (EditorInput)
};
