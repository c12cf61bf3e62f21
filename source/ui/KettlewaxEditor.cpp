/*
 * Connects the window's events to the parts that handle them. Mouse positions are converted to
 * base coordinates and passed on to the input part, and a repaint shows the outcome. The timer
 * moves the view state on at each tick, looks for a changed skin and repaints. Painting gathers a
 * fresh scene from the instrument and writes the name's overflow back into the view state. Menus
 * and input reach the window through callbacks.
 */
#include "KettlewaxEditor.h"
#include "EditorLayout.h"
#include "InstrumentForEditor.h"
#include "state/ContentFolders.h"

namespace
{
// About 30 ticks a second. Counters in the view state are in these ticks, so the tune readout's 45
// ticks last 45 x 33 ms = 1.485 s.
constexpr int tickPeriodMs = 33;
} // namespace

KettlewaxEditor::KettlewaxEditor (juce::AudioProcessor& p, InstrumentForEditor& i)
    : AudioProcessorEditor (p)
    , instrument (i)
    , parameters (i.parameterTree())
    , menus (i, menuCallbacks())
    , input (i, view, parameters, inputCallbacks())
{
    reloadSkin();

    setOpaque (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    // The stored zoom must be read before sizing, because setWindowSize works from scale.
    scale = instrument.getGuiScale();
    setWindowSize();

    startTimer (tickPeriodMs);
}

KettlewaxEditor::~KettlewaxEditor() = default;

EditorMenus::Callbacks KettlewaxEditor::menuCallbacks()
{
    EditorMenus::Callbacks callbacks;
    callbacks.presetLoaded = [this] { presetChanged(); };
    callbacks.skinChosen = [this] { reloadSkin(); };
    callbacks.sampleLoaded = [this] { sampleLoaded(); };
    callbacks.presetSaved = [this]
    {
        view.resetNameScroll();
        repaint();
    };
    callbacks.zoomChosen = [this] (float factor) { applyScale (factor); };
    return callbacks;
}

EditorInput::Callbacks KettlewaxEditor::inputCallbacks()
{
    EditorInput::Callbacks callbacks;
    // Reads scale when the menu opens, so the anchor follows the button after a zoom change.
    callbacks.showMainMenu = [this]
    { menus.showMainMenu (localAreaToGlobal (EditorLayout::toWindow (EditorLayout::presetsButton, scale))); };
    callbacks.showZoomMenu = [this] { menus.showZoomMenu (scale); };
    callbacks.saveClicked = [this] { menus.saveClicked(); };
    callbacks.presetChanged = [this] { presetChanged(); };
    callbacks.sampleLoaded = [this] { sampleLoaded(); };
    return callbacks;
}

//==============================================================================
void KettlewaxEditor::applyScale (float newScale)
{
    scale = newScale;
    instrument.setGuiScale (newScale);
    setWindowSize();
    repaint();
}

void KettlewaxEditor::setWindowSize()
{
    const auto window = EditorLayout::windowBounds (scale);
    setSize (window.getWidth(), window.getHeight());
}

void KettlewaxEditor::reloadSkin()
{
    // The version is noted before the image is loaded, so a change that comes in between still
    // differs at the next tick and triggers another reload.
    seenSkinVersion = instrument.skinVersion();
    artwork.setSkinBackground (loadSkinImage (instrument.getSkin()));
    layers.invalidateBackdrop();
    repaint();
}

void KettlewaxEditor::presetChanged()
{
    reloadSkin();
    view.resetNameScroll();
    giveAwayKeyboardFocus();
    repaint();
}

void KettlewaxEditor::sampleLoaded()
{
    view.resetNameScroll();
    giveAwayKeyboardFocus();
    repaint();
}

void KettlewaxEditor::timerCallback()
{
    view.advance (instrument.outputLevelLeft(), instrument.outputLevelRight());

    if (instrument.skinVersion() != seenSkinVersion)
        reloadSkin();

    repaint();
}

//==============================================================================
EditorScene KettlewaxEditor::scene() const
{
    // The values must stand in the order of EditorScene's members, since the initialiser matches
    // them by position.
    return { view,
             parameters,
             instrument.keyboard(),
             scale,
             instrument.isPresetModified(),
             instrument.getPresetName(),
             instrument.detectedPitchHz(),
             instrument.semitoneOffset() };
}

// The overflow comes out of drawing the text, so the view state has it from one frame for the
// ticks that follow.
void KettlewaxEditor::paint (juce::Graphics& g) { view.nameScrollMax = layers.paint (g, scene()); }

//==============================================================================
juce::Point<int> KettlewaxEditor::basePoint (const juce::MouseEvent& e) const noexcept
{
    return EditorLayout::toBase ({ e.x, e.y }, scale);
}

void KettlewaxEditor::mouseMove (const juce::MouseEvent& e)
{
    if (! input.mouseMove (basePoint (e)))
        return;

    // Must follow input.mouseMove, which brings hoverControl up to date for this position.
    setMouseCursor (EditorInput::cursorFor (view.hoverControl));
    repaint();
}

void KettlewaxEditor::mouseExit (const juce::MouseEvent&)
{
    input.mouseExit();
    repaint();
}

void KettlewaxEditor::mouseDown (const juce::MouseEvent& e)
{
    if (input.mouseDown (basePoint (e), e.mods))
        repaint();
}

void KettlewaxEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (input.mouseDrag (basePoint (e)))
        repaint();
}

void KettlewaxEditor::mouseUp (const juce::MouseEvent& e)
{
    input.mouseUp (basePoint (e), e.mods);
    repaint();
}

bool KettlewaxEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return EditorInput::isInterestedInFileDrag (files);
}

void KettlewaxEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    input.fileDragEnter();
    repaint();
}

void KettlewaxEditor::fileDragExit (const juce::StringArray&)
{
    input.fileDragExit();
    repaint();
}

void KettlewaxEditor::filesDropped (const juce::StringArray& files, int, int)
{
    input.filesDropped (files);
    repaint();
}
