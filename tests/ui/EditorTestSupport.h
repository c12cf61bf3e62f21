/*
 * Lets tests play host and mouse to the editor and then look at the outcome. A test opens an
 * editor through its processor, sends it mouse events at base coordinates, and checks the editor's
 * internal state, a rendered snapshot, the parameters or a log of listener calls. Events and pixel
 * lookups both multiply base coordinates by the zoom, so the same numbers serve at different
 * scales. The processor has to outlive the editor and any GestureLog, because their clean-up calls
 * back into it.
 */
#pragma once

#include "support/TestHelpers.h"
#include "ui/KettlewaxEditor.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <memory>

/** The editor's interaction state, for tests that must see what the mouse code decided. */
struct KettlewaxEditorProbe
{
    static int hoverControl (const KettlewaxEditor& e) { return e.view.hoverControl; }
    static int activeKey (const KettlewaxEditor& e) { return e.view.activeKey; }
    static int pressedButton (const KettlewaxEditor& e) { return e.view.pressedButton; }
    static int dragSlider (const KettlewaxEditor& e) { return e.view.dragSlider; }
    static int dragHandle (const KettlewaxEditor& e) { return e.view.dragHandle; }
    // Replaces the editor's zoom menu callback with one that counts, so a request shows up as a
    // number instead of a menu. The counter is captured by reference and must live as long as the
    // editor can call it.
    static void countZoomMenuRequests (KettlewaxEditor& e, int& counter)
    {
        e.input.callbacks.showZoomMenu = [&counter] { ++counter; };
    }
    static int tuneDisplayTicks (const KettlewaxEditor& e) { return e.view.tuneDisplayTicks; }
    static float scale (const KettlewaxEditor& e) { return e.scale; }
    static float meterLeft (const KettlewaxEditor& e) { return e.view.meterLeft; }
    static float nameScrollOffset (const KettlewaxEditor& e) { return e.view.nameScrollOffset; }
    static float nameScrollMax (const KettlewaxEditor& e) { return e.view.nameScrollMax; }
    static const juce::Image& background (const KettlewaxEditor& e) { return e.artwork.background; }
    static void setDragHover (KettlewaxEditor& e, bool on) { e.view.dragHover = on; }
    static void setUseShortcuts (KettlewaxEditor& e, bool on) { e.painter.setUseShortcuts (on); }

    // The editor's parts, for tests that drive one of them directly.
    static EditorMenus& menus (KettlewaxEditor& e) { return e.menus; }
    static const EditorInput& input (const KettlewaxEditor& e) { return e.input; }
    static const EditorParameters& parameters (const KettlewaxEditor& e) { return e.parameters; }
};

namespace editortest
{
/** Deletes an editor the way a host does: the processor is told first. */
struct EditorDeleter
{
    // A JUCE processor keeps a pointer to its active editor, and editorBeingDeleted clears it;
    // deleting first would leave that pointer dangling. unique_ptr skips its deleter when it holds
    // null, so editor is valid here.
    void operator() (KettlewaxEditor* editor) const
    {
        editor->processor.editorBeingDeleted (editor);
        delete editor;
    }
};

using EditorPtr = std::unique_ptr<KettlewaxEditor, EditorDeleter>;

inline EditorPtr openEditor (KettlewaxAudioProcessor& processor)
{
    return EditorPtr (dynamic_cast<KettlewaxEditor*> (processor.createEditor()));
}

/** Names a zoom-parameterised test after its zoom, e.g. Percent200. */
inline std::string zoomName (const ::testing::TestParamInfo<float>& zoom)
{
    // GoogleTest does not accept a dot in a test name, so the zoom becomes a whole percentage: 1.5
    // gives Percent150.
    return "Percent" + std::to_string ((int) (zoom.param * 100.0f));
}

/** The window as it would appear on screen, one image pixel per window pixel. */
inline juce::Image snapshot (KettlewaxEditor& editor)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

/** The window pixel at the top left of a base pixel. */
inline juce::Colour basePixel (const juce::Image& shot, int x, int y, float zoom)
{
    // Both products are truncated, which settles the pixel at fractional zooms: base x 11 at zoom
    // 1.5 is 16.5 and reads column 16.
    return shot.getPixelAt ((int) ((float) x * zoom), (int) ((float) y * zoom));
}

// Fetches a bitmap built into the binary. Resources are registered under identifier-like names, so
// knob-1.png is looked up as knob_1_png. An unknown name gives an invalid image, which regionShows
// reports as a failure.
inline juce::Image compiledBitmap (const char* fileName)
{
    const auto name = juce::String (fileName).replaceCharacter ('.', '_').replaceCharacter ('-', '_');
    int size = 0;

    if (auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size))
        return juce::ImageCache::getFromMemory (data, size);

    return {};
}

/** True when every base pixel of area shows source's pixel at the same place (offset by
    sourceOffset), sampled at the top left and bottom right of each zoomed pixel. */
inline ::testing::AssertionResult regionShows (const juce::Image& shot,
                                               float zoom,
                                               juce::Rectangle<int> area,
                                               const juce::Image& source,
                                               juce::Point<int> sourceOffset = {})
{
    // An invalid image returns transparent pixels, and the alpha test below skips those, so
    // without this check a missing bitmap would match everything.
    if (! source.isValid())
        return ::testing::AssertionFailure() << "source bitmap missing";

    // Distance from the first to the last window pixel of a base pixel: 0 at zoom 1, 1 at zoom 2,
    // 2 at zoom 3. Zoom 1.5 is cut to 1 and gives 0, so both samples then read the same pixel.
    const int last = juce::jmax (1, (int) zoom) - 1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto expected = source.getPixelAt (x + sourceOffset.x, y + sourceOffset.y);

            for (int d : { 0, last })
            {
                const auto actual = shot.getPixelAt ((int) ((float) x * zoom) + d, (int) ((float) y * zoom) + d);

                // Source pixels that are not fully opaque are passed over, since what lies behind
                // them also decides the colour on screen.
                if (actual.getARGB() != expected.withAlpha ((juce::uint8) 255).getARGB() && expected.getAlpha() == 255)
                    return ::testing::AssertionFailure()
                           << "base pixel " << x << ", " << y << " is " << actual.toDisplayString (true)
                           << ", expected " << expected.toDisplayString (true);
            }
        }
    }

    return ::testing::AssertionSuccess();
}

/** A mouse event at a base point, placed in the window as the zoom puts it. */
inline juce::MouseEvent
    mouseEventAt (KettlewaxEditor& editor,
                  juce::Point<int> base,
                  juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto zoom = KettlewaxEditorProbe::scale (editor);
    const auto position = base.toFloat() * zoom;
    const auto now = juce::Time::getCurrentTime();
    // The event's own position and time also serve as those of the mouse-down, with one click and
    // no drag flagged. The distance from the drag start therefore reads as zero even in events
    // sent by drag(), and movement shows only against an earlier event.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             mods,
                             juce::MouseInputSource::defaultPressure,
                             0.0f,
                             0.0f,
                             0.0f,
                             0.0f,
                             &editor,
                             &editor,
                             now,
                             position,
                             now,
                             1,
                             false);
}

inline void press (KettlewaxEditor& e,
                   juce::Point<int> p,
                   juce::ModifierKeys m = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    e.mouseDown (mouseEventAt (e, p, m));
}

inline void drag (KettlewaxEditor& e, juce::Point<int> p) { e.mouseDrag (mouseEventAt (e, p)); }

inline void release (KettlewaxEditor& e, juce::Point<int> p, juce::ModifierKeys m = {})
{
    e.mouseUp (mouseEventAt (e, p, m));
}

// releaseMods reaches the mouse-up alone; the press keeps the plain left button, so a test can
// vary what the release sees.
inline void click (KettlewaxEditor& e, juce::Point<int> p, juce::ModifierKeys releaseMods = {})
{
    press (e, p);
    release (e, p, releaseMods);
}

// The empty braces override the default left button, which would make the move look like a drag.
inline void hover (KettlewaxEditor& e, juce::Point<int> p) { e.mouseMove (mouseEventAt (e, p, {})); }

inline float normalised (KettlewaxAudioProcessor& processor, const char* id)
{
    return partsOf (processor).parameters.getParameter (id)->getValue();
}

inline float plain (KettlewaxAudioProcessor& processor, const char* id)
{
    auto* p = partsOf (processor).parameters.getParameter (id);
    return p->convertFrom0to1 (p->getValue());
}

// Changes the value without opening a gesture, so a GestureLog on the same parameter records it as
// a change outside one.
inline void setNormalised (KettlewaxAudioProcessor& processor, const char* id, float value)
{
    partsOf (processor).parameters.getParameter (id)->setValueNotifyingHost (value);
}

/** Counts the change gestures and value changes one parameter sees, and whether every
    value change came inside a gesture. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    GestureLog (KettlewaxAudioProcessor& processor, const char* id)
        : parameter (*partsOf (processor).parameters.getParameter (id))
    {
        parameter.addListener (this);
    }

    ~GestureLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override
    {
        ++changes;
        // A gesture is open while begins exceeds ends. After begin, change, end the counts are 1
        // and 1, so one more change clears the flag, and it stays cleared for the life of the log.
        allChangesInsideGesture = allChangesInsideGesture && begins > ends;
    }

    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
    bool allChangesInsideGesture = true;
};

/** Note-ons and note-offs that the on-screen keyboard sends. */
struct NoteLog : juce::MidiKeyboardStateListener
{
    struct Event
    {
        bool on;
        int channel, note;
        float velocity;
    };

    // Notes are recorded from here until destruction, so the keyboard state must outlive the log.
    explicit NoteLog (juce::MidiKeyboardState& s) : state (s) { state.addListener (this); }
    ~NoteLog() override { state.removeListener (this); }

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        events.push_back ({ true, channel, note, velocity });
    }

    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        events.push_back ({ false, channel, note, velocity });
    }

    juce::MidiKeyboardState& state;
    std::vector<Event> events;
};
} // namespace editortest
