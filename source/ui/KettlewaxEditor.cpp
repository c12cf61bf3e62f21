#include "KettlewaxEditor.h"
#include "PluginProcessor.h"
#include "state/ContentFolders.h"

#include <BinaryData.h>

namespace
{
juce::String resourceNameFor (const char* fileName)
{
    return juce::String (fileName).replaceCharacter ('.', '_').replaceCharacter ('-', '_');
}

/** A compiled-in bitmap, decoded once per process (the cache is keyed by the data's
    address); an invalid image when the build carries no such resource, which then simply
    draws nothing. */
juce::Image compiledImage (const EditorLayout::BitmapSpec& spec)
{
    int size = 0;

    if (auto* data = BinaryData::getNamedResource (resourceNameFor (spec.fileName).toRawUTF8(), size))
        return juce::ImageCache::getFromMemory (data, size);

    return {};
}

juce::Typeface::Ptr compiledTypeface (const char* fileName)
{
    int size = 0;

    if (auto* data = BinaryData::getNamedResource (resourceNameFor (fileName).toRawUTF8(), size))
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

    return {};
}

constexpr int tickPeriodMs = 33;
} // namespace

KettlewaxEditor::KettlewaxEditor (KettlewaxAudioProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p), parameters (p.parameters)
{
    using namespace EditorLayout;

    backgroundImage = compiledImage (Bitmaps::background);
    baseImage = compiledImage (Bitmaps::base);
    designImage = compiledImage (Bitmaps::design);
    pressedImage = compiledImage (Bitmaps::pressed);
    syncOnImage = compiledImage (Bitmaps::syncOn);
    fxButtonsOnImage = compiledImage (Bitmaps::fxButtonsOn);
    tuneButtonsDownImage = compiledImage (Bitmaps::tuneButtonsDown);
    logoSheet = compiledImage (Bitmaps::logoSheet);
    velocityOnImage = compiledImage (Bitmaps::velocityOn);
    infinityOnImage = compiledImage (Bitmaps::infinityOn);
    infinityOffImage = compiledImage (Bitmaps::infinityOff);
    reloadSkin();

    pixelTypeface = compiledTypeface (Fonts::pixelFileName);
    displayTypeface = compiledTypeface (Fonts::displayFileName);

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

    auto skinImage = loadSkinImage (audioProcessor.getSkin());
    backgroundImage = skinImage.isValid() ? skinImage : compiledImage (EditorLayout::Bitmaps::background);
    backdropValid = false;
    repaint();
}

void KettlewaxEditor::presetChanged()
{
    reloadSkin();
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
void KettlewaxEditor::saveClicked()
{
    const auto path = audioProcessor.getPresetFile();

    // Over the current user preset without asking, as long as its folder is still there.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).getParentDirectory().isDirectory())
    {
        savePresetTo (juce::File (path));
        return;
    }

    showSaveDialog();
}

//==============================================================================
juce::Point<int> KettlewaxEditor::basePoint (const juce::MouseEvent& e) const noexcept
{
    return EditorLayout::toBase ({ e.x, e.y }, scale);
}
