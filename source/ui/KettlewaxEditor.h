#pragma once

#include "EditorArtwork.h"
#include "EditorInput.h"
#include "EditorLayers.h"
#include "EditorMenus.h"
#include "EditorPainter.h"
#include "EditorParameters.h"
#include "EditorViewState.h"

#include <juce_audio_processors/juce_audio_processors.h>

class InstrumentForEditor;

/** The instrument's window: one component with no children that paints every control from
    compiled-in bitmaps and hit-tests them itself.

    All geometry is in base coordinates, a fixed 700 x 540 grid (EditorLayout); the window is
    that grid times one zoom factor (0.5, 1, 2 or 3) that the processor keeps. The editor holds
    no copy of any parameter: it reads everything at paint time and polls the processor's
    atomics on a 33 ms timer. It owns its parts and wires them to the processor and to each
    other: the artwork and the painting, the input handling, the menus and dialogs. Message
    thread only.
*/
class KettlewaxEditor
    : public juce::AudioProcessorEditor
    , public juce::FileDragAndDropTarget
    , private juce::Timer
{
public:
    KettlewaxEditor (juce::AudioProcessor&, InstrumentForEditor&);
    ~KettlewaxEditor() override;

    void applyScale (float newScale);
    void reloadSkin();

    /** After another preset was loaded: skin and name display start afresh. */
    void presetChanged();

    void timerCallback() override;
    void paint (juce::Graphics&) override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    friend struct KettlewaxEditorProbe; // lets the tests look at the parts

    InstrumentForEditor& instrument;
    float scale = 1.0f;
    int seenSkinVersion = -1;

    EditorViewState view;
    EditorParameters parameters;
    EditorArtwork artwork;
    EditorPainter painter { artwork };
    EditorLayers layers { painter };
    EditorMenus menus;
    EditorInput input;

    // How the parts reach the window and each other.
    EditorMenus::Callbacks menuCallbacks();
    EditorInput::Callbacks inputCallbacks();

    /** What the next frame shows, read from the processor now. */
    EditorScene scene() const;

    juce::Point<int> basePoint (const juce::MouseEvent&) const noexcept;
    void setWindowSize();
    void sampleLoaded();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KettlewaxEditor)
};
