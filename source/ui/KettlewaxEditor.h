#pragma once

#include "EditorArtwork.h"
#include "EditorLayers.h"
#include "EditorMenus.h"
#include "EditorPainter.h"
#include "EditorParameters.h"
#include "EditorViewState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class KettlewaxAudioProcessor;

/** The instrument's window: one component with no children that paints every control from
    compiled-in bitmaps and hit-tests them itself.

    All geometry is in base coordinates, a fixed 700 x 540 grid; the window is that grid times
    one zoom factor (0.5, 1, 2 or 3) that the processor keeps. The editor holds no copy of any
    parameter: it reads everything at paint time and polls the processor's atomics on a 33 ms
    timer. Message thread only.
*/
class KettlewaxEditor : public juce::AudioProcessorEditor
    , public juce::FileDragAndDropTarget
    , private juce::Timer
{
public:
    explicit KettlewaxEditor (KettlewaxAudioProcessor&);
    ~KettlewaxEditor() override;

    //==============================================================================
    // Frame, zoom and skin (KettlewaxEditor.cpp).
    void applyScale (float newScale);
    void reloadSkin();
    void presetChanged();
    void timerCallback() override;

    /** The event's position in base coordinates. */
    juce::Point<int> basePoint (const juce::MouseEvent&) const noexcept;

    //==============================================================================
    // Control map and mouse (EditorMouse.cpp).
    int controlAt (juce::Point<int> basePosition) const;
    static int keyAt (juce::Point<int> basePosition) noexcept { return ControlMap::keyAt (basePosition); }
    void setSliderFromPoint (int row, juce::Point<int> basePosition);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    //==============================================================================
    // Painting (EditorPainter, EditorLayers).
    void paint (juce::Graphics&) override;

    //==============================================================================
    // File drag and drop (EditorDragAndDrop.cpp).
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    friend struct KettlewaxEditorProbe; // lets the tests look at the interaction state

    KettlewaxAudioProcessor& audioProcessor;
    EditorViewState view;
    EditorParameters parameters;

    EditorArtwork artwork;
    EditorPainter painter { artwork };
    EditorLayers layers { painter };
    EditorMenus menus;

    std::array<juce::RangedAudioParameter*, 2> handleParams {};
    juce::RangedAudioParameter* sliderParam = nullptr;
    int seenSkinVersion = -1;
    float scale = 1.0f;

    // When set, a right click calls this instead of opening the zoom menu, so a test can
    // tell that the click asked for the menu and did nothing else.
    std::function<void()> zoomMenuOverride;

    //==============================================================================
    void releasePressedButton (int button, juce::Point<int> releasePoint, const juce::ModifierKeys&);
    void dragHandleTo (juce::Point<int> basePosition);
    void setWindowSize();

    void sampleLoaded();

    /** What the next frame shows, read from the processor now. */
    EditorScene scene() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KettlewaxEditor)
};
