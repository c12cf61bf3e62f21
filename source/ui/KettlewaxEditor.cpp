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
constexpr int namePauseTicks = 30;
constexpr float nameScrollStep = 0.5f;
constexpr float meterFallPerTick = 0.85f;
} // namespace

KettlewaxEditor::KettlewaxEditor (KettlewaxAudioProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p)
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

    for (size_t row = 0; row < sliders.size(); ++row)
        sliderParameters[row] = parameter (sliders[row].paramID);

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
    resetNameScroll();
    giveAwayKeyboardFocus();
    repaint();
}

void KettlewaxEditor::resetNameScroll()
{
    nameScrollOffset = 0.0f;
    nameScrollPause = namePauseTicks;
}

void KettlewaxEditor::timerCallback()
{
    // A new peak shows at once; the display then falls by a fixed factor per tick.
    meterLeft = juce::jmax (meterLeft * meterFallPerTick, audioProcessor.outputLevelLeft.load());
    meterRight = juce::jmax (meterRight * meterFallPerTick, audioProcessor.outputLevelRight.load());

    if (tuneDisplayTicks > 0)
        --tuneDisplayTicks;

    ++animationTicks;

    if (audioProcessor.skinVersion.load() != seenSkinVersion)
        reloadSkin();

    if (nameScrollMax > 0.0f)
    {
        if (nameScrollPause > 0)
        {
            --nameScrollPause;
        }
        else
        {
            nameScrollOffset += (float) nameScrollDirection * nameScrollStep;

            if (nameScrollOffset >= nameScrollMax)
            {
                nameScrollOffset = nameScrollMax;
                nameScrollDirection = -1;
                nameScrollPause = namePauseTicks;
            }
            else if (nameScrollOffset <= 0.0f)
            {
                nameScrollOffset = 0.0f;
                nameScrollDirection = 1;
                nameScrollPause = namePauseTicks;
            }
        }
    }
    else
    {
        nameScrollDirection = 1;
        nameScrollOffset = 0.0f;
    }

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

juce::RangedAudioParameter* KettlewaxEditor::parameter (const char* id) const
{
    return audioProcessor.parameters.getParameter (id);
}

float KettlewaxEditor::normalisedValue (const char* id) const
{
    if (auto* p = parameter (id))
        return p->getValue();

    return 0.0f;
}

float KettlewaxEditor::plainValue (const char* id) const
{
    if (auto* p = parameter (id))
        return p->convertFrom0to1 (p->getValue());

    return 0.0f;
}

bool KettlewaxEditor::switchOn (const char* id) const
{
    return normalisedValue (id) > 0.5f;
}

float KettlewaxEditor::tuneSemitones() const
{
    if (auto* p = parameter (ParamIDs::tune))
    {
        const auto& range = p->getNormalisableRange();
        return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getValue())));
    }

    return 0.0f;
}

ControlMap::State KettlewaxEditor::controlState() const
{
    ControlMap::State state;

    for (size_t row = 0; row < sliderParameters.size(); ++row)
        state.sliderValues[row] = sliderParameters[row] != nullptr ? sliderParameters[row]->getValue() : 0.0f;

    state.envelope = { normalisedValue (ParamIDs::attack), normalisedValue (ParamIDs::decay), normalisedValue (ParamIDs::sustain), normalisedValue (ParamIDs::release) };
    state.saveIconShown = audioProcessor.presetModified.load();
    return state;
}
