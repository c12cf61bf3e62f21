#include "EditorPainter.h"
#include "EditorLayout.h"
#include "EditorPalette.h"
#include "EnvelopeDisplay.h"
#include "Tuner.h"
#include "ValueFormatting.h"

using namespace EditorLayout;

namespace
{
juce::String versionText()
{
    return "v" JucePlugin_VersionString;
}
} // namespace

EditorPainter::EditorPainter (EditorArtwork& pictures)
    : artwork (pictures)
{
}

float EditorPainter::drawFrame (juce::Graphics& g, const EditorScene& scene) const
{
    drawBackground (g);
    drawLogo (g, scene);
    drawVersionLabel (g, scene);
    drawPanel (g);
    drawControls (g, scene);
    drawMeters (g, scene);
    drawOverlays (g, scene);
    return drawPresetName (g, scene);
}

void EditorPainter::drawControls (juce::Graphics& g, const EditorScene& scene) const
{
    drawSliders (g, scene);
    drawSwitches (g, scene);
    drawPushButtons (g, scene);
    drawEnvelopeDisplay (g, scene);
    drawKeyboard (g, scene);
}

void EditorPainter::drawOverlays (juce::Graphics& g, const EditorScene& scene) const
{
    drawVeil (g, scene);
    drawSaveIcon (g, scene);
    drawDropFrame (g, scene);
}

//==============================================================================
void EditorPainter::drawRegion (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, bool lighten) const
{
    if (! image.isValid())
        return;

    drawImageAt (g, image.getClippedImage (area), area.getPosition(), lighten);
}

void EditorPainter::drawImageAt (juce::Graphics& g, const juce::Image& image, juce::Point<int> topLeft, bool lighten) const
{
    if (! image.isValid())
        return;

    const auto& picture = lighten ? EditorArtwork::lightened (image) : image;

    if (! useShortcuts)
    {
        g.drawImageAt (picture, topLeft.x, topLeft.y);
        return;
    }

    // A scaled image is clipped against the whole clip region, a cost that grows with the
    // window's height; a clip just around the image (with a margin, so it cuts nothing at
    // 50 %) keeps that work to the image's own rows without changing a pixel.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (juce::Rectangle<int> (topLeft.x, topLeft.y, picture.getWidth(), picture.getHeight()).expanded (2));
    g.drawImageAt (picture, topLeft.x, topLeft.y);
}

//==============================================================================
void EditorPainter::drawBackground (juce::Graphics& g) const
{
    const auto& background = artwork.background;

    if (background.getWidth() == baseWidth && background.getHeight() == baseHeight)
        g.drawImageAt (background, 0, 0);
    else
        g.drawImage (background, baseArea.toRectangle().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void EditorPainter::drawPanel (juce::Graphics& g) const
{
    g.drawImageAt (artwork.base, 0, 0);
}

void EditorPainter::drawLogo (juce::Graphics& g, const EditorScene& scene) const
{
    const auto frame = logoFrameForTicks (scene.view.animationTicks);
    const auto source = logoFrameSource (frame).toRectangle();

    if (artwork.logoSheet.isValid())
        drawImageAt (g, artwork.logoSheet.getClippedImage (source), logoArea.getPosition(), false);
}

juce::Rectangle<float> EditorPainter::versionLabelBox() const
{
    const auto width = juce::jmax ((int) std::ceil (EditorArtwork::textWidth (artwork.pixelFont(), versionText())) + 16, versionLabelMinWidth);
    return juce::Rectangle<int> (versionLabelRight - width, versionLabelTop, width, versionLabelHeight).toFloat();
}

void EditorPainter::drawVersionLabel (juce::Graphics& g, const EditorScene& scene) const
{
    if (scene.view.hoverControl != Control::logo)
        return;

    const auto box = versionLabelBox();
    g.setColour (EditorPalette::labelBox);
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (EditorPalette::mint);
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setFont (artwork.pixelFont());
    g.drawText (versionText(), box, juce::Justification::centred, false);
}

//==============================================================================
void EditorPainter::drawSliders (juce::Graphics& g, const EditorScene& scene) const
{
    g.setFont (artwork.pixelFont());

    for (size_t row = 0; row < sliders.size(); ++row)
    {
        const auto& slider = sliders[row];
        auto* p = scene.parameters.sliderParameter (row);

        if (p == nullptr)
            continue;

        const auto v = p->getValue();
        const bool lit = scene.view.hoverControl == (int) row || scene.view.dragSlider == (int) row;
        const auto thumbSource = slider.vertical ? verticalThumbSource : horizontalThumbSource;

        if (artwork.design.isValid())
            drawImageAt (g, artwork.design.getClippedImage (thumbSource), slider.thumbBounds (v).getPosition(), lit);

        if (! slider.hasValueText)
            continue;

        const auto text = scene.parameters.formatValue (slider.paramID, p->convertFrom0to1 (v));
        g.setColour (EditorPalette::textShadow);
        g.drawText (text, slider.valueShadowBox().toRectangle(), juce::Justification::centredTop, false);
        g.setColour (EditorPalette::ink);
        g.drawText (text, slider.valueTextBox().toRectangle(), juce::Justification::centredTop, false);
    }
}

void EditorPainter::drawSwitches (juce::Graphics& g, const EditorScene& scene) const
{
    const auto hovered = [&scene] (int code)
    { return scene.view.hoverControl == code; };
    const auto switchOn = [&scene] (const char* id)
    { return scene.parameters.switchOn (id); };
    const auto& baseImage = artwork.base;
    const auto& designImage = artwork.design;
    const auto& pressedImage = artwork.pressed;
    const bool mono = switchOn (ParamIDs::mono);
    const bool doubler = switchOn (ParamIDs::fdMode);

    drawRegion (g, mono ? pressedImage : baseImage, monoButton, hovered (Control::mono));
    drawRegion (g, mono ? baseImage : designImage, polyButton, hovered (Control::poly));
    drawRegion (g, doubler ? baseImage : pressedImage, flangeButton, hovered (Control::flange));
    drawRegion (g, doubler ? designImage : baseImage, doubleButton, hovered (Control::doubler));

    // SYNC and VELOCITY: a bitmap of their own when on; the panel already shows them off.
    const auto drawStateButton = [&] (int code, const Rect& area, const juce::Image& onImage, const char* id)
    {
        if (switchOn (id))
            drawImageAt (g, onImage, area.getPosition(), hovered (code));
        else if (hovered (code))
            drawRegion (g, baseImage, area, true);
    };

    drawStateButton (Control::delaySync, delaySyncButton, artwork.syncOn, ParamIDs::dlSync);
    drawStateButton (Control::wobbleSync, wobbleSyncButton, artwork.syncOn, ParamIDs::wbSync);
    drawStateButton (Control::velocity, velocityButton, artwork.velocityOn, ParamIDs::velOn);

    for (int lamp = 0; lamp < (int) powerLamps.size(); ++lamp)
    {
        const auto code = Control::flangerPower + lamp;
        drawRegion (g, switchOn (ControlMap::switchParameter (code)) ? designImage : baseImage, powerLamps[(size_t) lamp], hovered (code));
    }
}

void EditorPainter::drawPushButtons (juce::Graphics& g, const EditorScene& scene) const
{
    const auto& view = scene.view;

    const auto drawPanelButton = [&] (int code, int number, const Rect& area)
    {
        if (view.pressedButton == number)
            drawRegion (g, artwork.pressed, area, false);
        else
            drawRegion (g, artwork.base, area, view.hoverControl == code);
    };

    drawPanelButton (Control::presets, 0, presetsButton);
    drawPanelButton (Control::previousPreset, 1, previousPresetButton);
    drawPanelButton (Control::nextPreset, 2, nextPresetButton);

    const auto drawTuneButton = [&] (int code, int number, const Rect& area)
    {
        if (view.pressedButton == number)
        {
            if (artwork.tuneButtonsDown.isValid())
                drawImageAt (g, artwork.tuneButtonsDown.getClippedImage (area.translated (-tuneButtonsDownOrigin.x, -tuneButtonsDownOrigin.y)), area.getPosition(), false);
        }
        else if (view.hoverControl == code)
        {
            drawRegion (g, artwork.base, area, true);
        }
    };

    drawTuneButton (Control::tuneDown, 3, tuneDownButton);
    drawTuneButton (Control::tuneUp, 4, tuneUpButton);

    const auto drawFxButton = [&] (int code, const Rect& area, const Rect& onSource, const char* id)
    {
        if (scene.parameters.switchOn (id))
        {
            if (artwork.fxButtonsOn.isValid())
                drawImageAt (g, artwork.fxButtonsOn.getClippedImage (onSource), area.getPosition(), view.hoverControl == code);
        }
        else if (view.hoverControl == code)
        {
            drawRegion (g, artwork.base, area, true);
        }
    };

    drawFxButton (Control::allFx, allFxButton, fxAllFxOnSource, ParamIDs::allFx);
    drawFxButton (Control::smash, smashButton, fxSmashOnSource, ParamIDs::mbOn);
}

void EditorPainter::drawEnvelopeDisplay (juce::Graphics& g, const EditorScene& scene) const
{
    const auto& view = scene.view;
    int enlarged = 0;

    for (int handle = 0; handle < 4; ++handle)
        if (view.hoverControl == Control::firstHandle + handle || view.dragHandle == handle)
            enlarged |= 1 << handle;

    auto display = EnvelopeDisplay::render (scene.parameters.envelopeShape(), enlarged);

    if (auto reading = Tuner::read (scene.detectedPitchHz, scene.semitoneOffset, scene.parameters.tuneSemitones()))
        Tuner::draw (display, *reading);

    drawImageAt (g, display, envelopeDisplay.getPosition(), false);

    drawImageAt (g, scene.parameters.switchOn (ParamIDs::infLoop) ? artwork.infinityOn : artwork.infinityOff, infinityGlyph.getPosition(), view.hoverControl == Control::infiniteLoop);
}

void EditorPainter::drawKeyboard (juce::Graphics& g, const EditorScene& scene) const
{
    // Held keys are copied from the pressed panel, the hovered key is lightened; black keys
    // a redrawn white key covered are laid over it again.
    const auto isHeld = [&scene] (int note)
    { return scene.keyboard.isNoteOnForChannels (0xffff, note); };
    const auto isHovered = [&scene] (int note)
    { return scene.view.hoverControl == Control::keyboard && scene.view.activeKey == note; };

    juce::RectangleList<int> redrawnWhiteKeys;

    for (int note = firstKeyNote; note <= lastKeyNote; ++note)
    {
        if (isBlackKey (note))
            continue;

        const juce::Rectangle<int> key = keyBounds (note);

        if (isHeld (note))
            drawRegion (g, artwork.pressed, key, false);
        else if (isHovered (note))
            drawRegion (g, artwork.base, key, true);
        else
            continue;

        redrawnWhiteKeys.addWithoutMerging (key);
    }

    for (int note = firstKeyNote; note <= lastKeyNote; ++note)
    {
        if (! isBlackKey (note))
            continue;

        const juce::Rectangle<int> key = keyBounds (note);
        const bool held = isHeld (note);
        const bool hovered = ! held && isHovered (note);

        if (held || hovered || redrawnWhiteKeys.intersectsRectangle (key))
            drawImageAt (g, artwork.blackKeyImage (note, held), key.getPosition(), hovered);
    }
}

//==============================================================================
void EditorPainter::drawMeters (juce::Graphics& g, const EditorScene& scene) const
{
    const auto drawBar = [&g] (const Rect& bar, float level)
    {
        const auto db = level > 0.0f ? juce::jmax (20.0f * std::log10 (level), meterFloorDb) : meterFloorDb;
        const auto h = juce::roundToInt ((float) bar.height * juce::jlimit (0.0f, 1.0f, (db - meterFloorDb) / -meterFloorDb));

        if (h >= 1)
            g.fillRect (bar.x, bar.y + bar.height - h, bar.width, h);
    };

    g.setColour (EditorPalette::green);
    drawBar (meterLeftBar, scene.view.meterLeft);
    drawBar (meterRightBar, scene.view.meterRight);
}

void EditorPainter::drawVeil (juce::Graphics& g, const EditorScene& scene) const
{
    if (scene.parameters.switchOn (ParamIDs::allFx))
        return;

    g.setColour (EditorPalette::veil);

    for (const auto& area : veil)
        g.fillRect (area.toRectangle());
}

void EditorPainter::drawSaveIcon (juce::Graphics& g, const EditorScene& scene) const
{
    if (! scene.presetModified)
        return;

    const auto iconColour = scene.view.hoverControl == Control::saveIcon ? EditorPalette::mint : EditorPalette::green;
    const auto fill = [&g] (const Rect& r, juce::Colour c)
    {
        g.setColour (c);
        g.fillRect (r.toRectangle());
    };

    using namespace SaveIconParts;
    fill (body, iconColour);
    fill (shutter, EditorPalette::ink);
    fill (label, EditorPalette::ink);
    fill (shutterHole, iconColour);
    fill (labelFace, iconColour);
    fill (leftCorner, EditorPalette::ink);
    fill (rightCorner, EditorPalette::ink);
}

void EditorPainter::drawDropFrame (juce::Graphics& g, const EditorScene& scene) const
{
    if (! scene.view.dragHover)
        return;

    g.setColour (EditorPalette::green);
    g.drawRect (baseArea.toRectangle().toFloat(), 3.0f);
}

float EditorPainter::drawPresetName (juce::Graphics& g, const EditorScene& scene) const
{
    const bool modified = scene.presetModified;
    const auto font = artwork.displayFont();

    auto text = scene.presetName + (modified ? "*" : "");

    if (scene.view.tuneDisplayTicks > 0)
        text = ValueFormatting::tuneReadout (scene.parameters.tuneSemitones());

    const auto width = EditorArtwork::textWidth (font, text);
    auto area = nameTextArea;

    if (modified)
        area.width = nameTextAreaModifiedWidth; // leaves room for the save icon

    const auto overflow = juce::jmax (width - (float) area.width, 0.0f);

    g.setFont (font);
    g.setColour (EditorPalette::green);

    if (overflow <= 0.0f)
    {
        auto box = nameCentredBox;

        if (modified)
            box.width = nameCentredBoxModifiedWidth;

        g.drawText (text, box.toRectangle(), juce::Justification::centred, false);
        return overflow;
    }

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.toRectangle());
    g.drawText (text,
                juce::Rectangle<int> (area.x - juce::roundToInt (scene.view.nameScrollOffset), area.y, juce::roundToInt (width) + 8, area.height),
                juce::Justification::centredLeft,
                false);
    return overflow;
}
