#include "KettlewaxEditor.h"
#include "PluginProcessor.h"
#include "state/ContentFolders.h"

namespace
{
constexpr int tickPeriodMs = 33;
} // namespace

KettlewaxEditor::KettlewaxEditor (KettlewaxAudioProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p), parameters (p.parameters), menus (p, { [this]
                                                                                           { presetChanged(); },
                                                                                           [this]
                                                                                           { reloadSkin(); },
                                                                                           [this]
                                                                                           { sampleLoaded(); },
                                                                                           [this]
                                                                                           {
                                                                                               view.resetNameScroll();
                                                                                               repaint();
                                                                                           },
                                                                                           [this] (float factor)
                                                                                           { applyScale (factor); } })
{
    reloadSkin();

    setOpaque (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    scale = audioProcessor.guiScale.load();
    setWindowSize();

    startTimer (tickPeriodMs);
}

KettlewaxEditor::~KettlewaxEditor() = default;

//==============================================================================
void KettlewaxEditor::applyScale (float newScale)
{
    scale = newScale;
    audioProcessor.guiScale.exchange (newScale);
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
    seenSkinVersion = audioProcessor.skinVersion.load();

    artwork.setSkinBackground (loadSkinImage (audioProcessor.getSkin()));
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
    view.advance (audioProcessor.outputLevelLeft.load(), audioProcessor.outputLevelRight.load());

    if (audioProcessor.skinVersion.load() != seenSkinVersion)
        reloadSkin();

    repaint();
}

//==============================================================================
juce::Point<int> KettlewaxEditor::basePoint (const juce::MouseEvent& e) const noexcept
{
    return EditorLayout::toBase ({ e.x, e.y }, scale);
}

//==============================================================================
EditorScene KettlewaxEditor::scene() const
{
    return { view,
             parameters,
             audioProcessor.keyboardState,
             scale,
             audioProcessor.presetModified.load(),
             audioProcessor.getPresetName(),
             audioProcessor.detectedPitchHz.load(),
             audioProcessor.semitoneOffset.load() };
}

void KettlewaxEditor::paint (juce::Graphics& g)
{
    view.nameScrollMax = layers.paint (g, scene());
}
