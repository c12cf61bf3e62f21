#include "ControlsPainter.h"
#include "EditorLayout.h"
#include "EditorPalette.h"
#include "EnvelopeDisplay.h"
#include "Tuner.h"

// The panel bitmap shows every control in its normal look; a control that looks different
// (thumb position, switched on, pressed, hovered) gets its rectangle copied from another,
// pixel-aligned bitmap.

using namespace EditorLayout;

ControlsPainter::ControlsPainter (EditorArtwork& pictures, const ImageDrawer& drawer)
    : artwork (pictures), images (drawer)
{
}

void ControlsPainter::draw (juce::Graphics& g, const EditorScene& scene) const
{
    drawSliders (g, scene);
    drawSwitches (g, scene);
    drawPushButtons (g, scene);
    drawEnvelopeDisplay (g, scene);
    drawKeyboard (g, scene);
}

//==============================================================================
void ControlsPainter::drawSliders (juce::Graphics& g, const EditorScene& scene) const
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
            images.drawImageAt (g,
                                artwork.design.getClippedImage (thumbSource),
                                slider.thumbBounds (v).getPosition(),
                                lit);

        if (! slider.hasValueText)
            continue;

        const auto text = scene.parameters.formatValue (slider.paramID, p->convertFrom0to1 (v));
        g.setColour (EditorPalette::textShadow);
        g.drawText (text, slider.valueShadowBox().toRectangle(), juce::Justification::centredTop, false);
        g.setColour (EditorPalette::ink);
        g.drawText (text, slider.valueTextBox().toRectangle(), juce::Justification::centredTop, false);
    }
}

void ControlsPainter::drawSwitches (juce::Graphics& g, const EditorScene& scene) const
{
    const auto hovered = [&scene] (int code) { return scene.view.hoverControl == code; };
    const auto switchOn = [&scene] (const char* id) { return scene.parameters.switchOn (id); };
    const auto& baseImage = artwork.base;
    const auto& designImage = artwork.design;
    const auto& pressedImage = artwork.pressed;
    const bool mono = switchOn (ParamIDs::mono);
    const bool doubler = switchOn (ParamIDs::fdMode);

    images.drawRegion (g, mono ? pressedImage : baseImage, monoButton, hovered (Control::mono));
    images.drawRegion (g, mono ? baseImage : designImage, polyButton, hovered (Control::poly));
    images.drawRegion (g, doubler ? baseImage : pressedImage, flangeButton, hovered (Control::flange));
    images.drawRegion (g, doubler ? designImage : baseImage, doubleButton, hovered (Control::doubler));

    // SYNC and VELOCITY: a bitmap of their own when on; the panel already shows them off.
    const auto drawStateButton = [&] (int code, const Rect& area, const juce::Image& onImage, const char* id)
    {
        if (switchOn (id))
            images.drawImageAt (g, onImage, area.getPosition(), hovered (code));
        else if (hovered (code))
            images.drawRegion (g, baseImage, area, true);
    };

    drawStateButton (Control::delaySync, delaySyncButton, artwork.syncOn, ParamIDs::dlSync);
    drawStateButton (Control::wobbleSync, wobbleSyncButton, artwork.syncOn, ParamIDs::wbSync);
    drawStateButton (Control::velocity, velocityButton, artwork.velocityOn, ParamIDs::velOn);

    for (int lamp = 0; lamp < (int) powerLamps.size(); ++lamp)
    {
        const auto code = Control::flangerPower + lamp;
        images.drawRegion (g,
                           switchOn (ControlMap::switchParameter (code)) ? designImage : baseImage,
                           powerLamps[(size_t) lamp],
                           hovered (code));
    }
}

void ControlsPainter::drawPushButtons (juce::Graphics& g, const EditorScene& scene) const
{
    const auto& view = scene.view;

    const auto drawPanelButton = [&] (int code, int number, const Rect& area)
    {
        if (view.pressedButton == number)
            images.drawRegion (g, artwork.pressed, area, false);
        else
            images.drawRegion (g, artwork.base, area, view.hoverControl == code);
    };

    drawPanelButton (Control::presets, 0, presetsButton);
    drawPanelButton (Control::previousPreset, 1, previousPresetButton);
    drawPanelButton (Control::nextPreset, 2, nextPresetButton);

    const auto drawTuneButton = [&] (int code, int number, const Rect& area)
    {
        if (view.pressedButton == number)
        {
            if (artwork.tuneButtonsDown.isValid())
                images.drawImageAt (g,
                                    artwork.tuneButtonsDown.getClippedImage (
                                        area.translated (-tuneButtonsDownOrigin.x, -tuneButtonsDownOrigin.y)),
                                    area.getPosition(),
                                    false);
        }
        else if (view.hoverControl == code)
        {
            images.drawRegion (g, artwork.base, area, true);
        }
    };

    drawTuneButton (Control::tuneDown, 3, tuneDownButton);
    drawTuneButton (Control::tuneUp, 4, tuneUpButton);

    const auto drawFxButton = [&] (int code, const Rect& area, const Rect& onSource, const char* id)
    {
        if (scene.parameters.switchOn (id))
        {
            if (artwork.fxButtonsOn.isValid())
                images.drawImageAt (g,
                                    artwork.fxButtonsOn.getClippedImage (onSource),
                                    area.getPosition(),
                                    view.hoverControl == code);
        }
        else if (view.hoverControl == code)
        {
            images.drawRegion (g, artwork.base, area, true);
        }
    };

    drawFxButton (Control::allFx, allFxButton, fxAllFxOnSource, ParamIDs::allFx);
    drawFxButton (Control::smash, smashButton, fxSmashOnSource, ParamIDs::mbOn);
}

void ControlsPainter::drawEnvelopeDisplay (juce::Graphics& g, const EditorScene& scene) const
{
    const auto& view = scene.view;
    int enlarged = 0;

    for (int handle = 0; handle < 4; ++handle)
        if (view.hoverControl == Control::firstHandle + handle || view.dragHandle == handle)
            enlarged |= 1 << handle;

    auto display = EnvelopeDisplay::render (scene.parameters.envelopeShape(), enlarged);

    if (auto reading = Tuner::read (scene.detectedPitchHz, scene.semitoneOffset, scene.parameters.tuneSemitones()))
        Tuner::draw (display, *reading);

    images.drawImageAt (g, display, envelopeDisplay.getPosition(), false);

    images.drawImageAt (g,
                        scene.parameters.switchOn (ParamIDs::infLoop) ? artwork.infinityOn : artwork.infinityOff,
                        infinityGlyph.getPosition(),
                        view.hoverControl == Control::infiniteLoop);
}

void ControlsPainter::drawKeyboard (juce::Graphics& g, const EditorScene& scene) const
{
    // Held keys are copied from the pressed panel, the hovered key is lightened; black keys
    // a redrawn white key covered are laid over it again.
    const auto isHeld = [&scene] (int note) { return scene.keyboard.isNoteOnForChannels (0xffff, note); };
    const auto isHovered = [&scene] (int note)
    { return scene.view.hoverControl == Control::keyboard && scene.view.activeKey == note; };

    juce::RectangleList<int> redrawnWhiteKeys;

    for (int note = firstKeyNote; note <= lastKeyNote; ++note)
    {
        if (isBlackKey (note))
            continue;

        const juce::Rectangle<int> key = keyBounds (note);

        if (isHeld (note))
            images.drawRegion (g, artwork.pressed, key, false);
        else if (isHovered (note))
            images.drawRegion (g, artwork.base, key, true);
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
            images.drawImageAt (g, artwork.blackKeyImage (note, held), key.getPosition(), hovered);
    }
}
