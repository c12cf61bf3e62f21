/*
 * Paints the controls as part of the editor, reading its own parameters, view state and bitmaps
 * directly. Each function compares control codes with view.hoverControl, and button numbers or
 * drag indices with their own fields, then chooses which bitmap supplies the control's rectangle.
 * None of them changes any state, so a changed look needs the state set first and a repaint after
 * it. The tuner's input is the exception to the editor's own data: it is loaded from the processor
 * at paint time.
 */
#include "KettlewaxEditor.h"
#include "EditorPalette.h"
#include "EnvelopeDisplay.h"
#include "PluginProcessor.h"
#include "Tuner.h"

// The panel bitmap shows every control in its normal look; a control that looks different
// (thumb position, switched on, pressed, hovered) gets its rectangle copied from another,
// pixel-aligned bitmap.

using namespace EditorLayout;

void KettlewaxEditor::drawSliders (juce::Graphics& g) const
{
    g.setFont (pixelFont());

    for (size_t row = 0; row < sliders.size(); ++row)
    {
        const auto& slider = sliders[row];
        auto* p = parameters.sliderParameter (row);

        // Without a parameter there is no position to show, so the row is skipped entirely.
        if (p == nullptr)
            continue;

        const auto v = p->getValue();
        // Slider rows serve as control codes, hence the direct comparison. A slider being dragged
        // stays lit even if the pointer is elsewhere.
        const bool lit = view.hoverControl == (int) row || view.dragSlider == (int) row;
        const auto thumbSource = slider.vertical ? verticalThumbSource : horizontalThumbSource;

        if (designImage.isValid())
            drawImageAt (g, designImage.getClippedImage (thumbSource), slider.thumbBounds (v).getPosition(), lit);

        if (! slider.hasValueText)
            continue;

        // The thumb takes the normalised value as it is, but formatValue() is given the value
        // converted to the parameter's range.
        const auto text = parameters.formatValue (slider.paramID, p->convertFrom0to1 (v));
        // Shadow before ink, or the shadow would cover the digits.
        g.setColour (EditorPalette::textShadow);
        g.drawText (text, slider.valueShadowBox().toRectangle(), juce::Justification::centredTop, false);
        g.setColour (EditorPalette::ink);
        g.drawText (text, slider.valueTextBox().toRectangle(), juce::Justification::centredTop, false);
    }
}

void KettlewaxEditor::drawSwitches (juce::Graphics& g) const
{
    const auto hovered = [this] (int code)
    { return view.hoverControl == code; };
    const bool mono = parameters.switchOn (ParamIDs::mono);
    const bool doubler = parameters.switchOn (ParamIDs::fdMode);

    // Each pair hangs on a single switch, so its halves can't both look active. When mono is off,
    // MONO is taken from the base and POLY from the design bitmap; when on, POLY returns to the
    // base and MONO is taken from the pressed one.
    drawRegion (g, mono ? pressedImage : baseImage, monoButton, hovered (Control::mono));
    drawRegion (g, mono ? baseImage : designImage, polyButton, hovered (Control::poly));
    drawRegion (g, doubler ? baseImage : pressedImage, flangeButton, hovered (Control::flange));
    drawRegion (g, doubler ? designImage : baseImage, doubleButton, hovered (Control::doubler));

    // SYNC and VELOCITY: a bitmap of their own when on; the panel already shows them off.
    const auto drawStateButton = [&] (int code, const Rect& area, const juce::Image& onImage, const char* id)
    {
        // The hover flag applies to the on picture too. A switch that is off and not hovered draws
        // nothing and leaves the panel visible.
        if (parameters.switchOn (id))
            drawImageAt (g, onImage, area.getPosition(), hovered (code));
        else if (hovered (code))
            drawRegion (g, baseImage, area, true);
    };

    drawStateButton (Control::delaySync, delaySyncButton, syncOnImage, ParamIDs::dlSync);
    drawStateButton (Control::wobbleSync, wobbleSyncButton, syncOnImage, ParamIDs::wbSync);
    drawStateButton (Control::velocity, velocityButton, velocityOnImage, ParamIDs::velOn);

    for (int lamp = 0; lamp < (int) powerLamps.size(); ++lamp)
    {
        // Relies on the power switch codes being consecutive and in the same order as powerLamps,
        // since the code selects the parameter and the index selects the rectangle.
        const auto code = Control::flangerPower + lamp;
        drawRegion (g, parameters.switchOn (ControlMap::switchParameter (code)) ? designImage : baseImage, powerLamps[(size_t) lamp], hovered (code));
    }
}

void KettlewaxEditor::drawPushButtons (juce::Graphics& g) const
{
    const auto drawPanelButton = [&] (int code, int number, const Rect& area)
    {
        // The pressed look takes precedence and is drawn without the hover flag.
        if (view.pressedButton == number)
            drawRegion (g, pressedImage, area, false);
        else
            drawRegion (g, baseImage, area, view.hoverControl == code);
    };

    // These numbers are the values view.pressedButton takes, 0 to 4 across the panel and tune
    // buttons; the two sets must not overlap.
    drawPanelButton (Control::presets, 0, presetsButton);
    drawPanelButton (Control::previousPreset, 1, previousPresetButton);
    drawPanelButton (Control::nextPreset, 2, nextPresetButton);

    const auto drawTuneButton = [&] (int code, int number, const Rect& area)
    {
        if (view.pressedButton == number)
        {
            // area is in panel coordinates and the bitmap starts at tuneButtonsDownOrigin, so
            // subtracting the origin finds the button inside it. The result is still drawn at the
            // panel position.
            if (tuneButtonsDownImage.isValid())
                drawImageAt (g, tuneButtonsDownImage.getClippedImage (area.translated (-tuneButtonsDownOrigin.x, -tuneButtonsDownOrigin.y)), area.getPosition(), false);
        }
        else if (view.hoverControl == code)
        {
            drawRegion (g, baseImage, area, true);
        }
    };

    drawTuneButton (Control::tuneDown, 3, tuneDownButton);
    drawTuneButton (Control::tuneUp, 4, tuneUpButton);

    const auto drawFxButton = [&] (int code, const Rect& area, const Rect& onSource, const char* id)
    {
        if (parameters.switchOn (id))
        {
            // onSource locates the lit button within the sheet and area says where it goes; only
            // the position of area is used here.
            if (fxButtonsOnImage.isValid())
                drawImageAt (g, fxButtonsOnImage.getClippedImage (onSource), area.getPosition(), view.hoverControl == code);
        }
        else if (view.hoverControl == code)
        {
            drawRegion (g, baseImage, area, true);
        }
    };

    drawFxButton (Control::allFx, allFxButton, fxAllFxOnSource, ParamIDs::allFx);
    drawFxButton (Control::smash, smashButton, fxSmashOnSource, ParamIDs::mbOn);
}

void KettlewaxEditor::drawEnvelopeDisplay (juce::Graphics& g) const
{
    int enlarged = 0;

    // Collects the handles to enlarge as bits: handle 1 alone gives 2, handles 1 and 3 together
    // give 2 | 8 = 10.
    for (int handle = 0; handle < 4; ++handle)
        if (view.hoverControl == Control::firstHandle + handle || view.dragHandle == handle)
            enlarged |= 1 << handle;

    auto display = EnvelopeDisplay::render (parameters.envelopeShape(), enlarged);

    // Has to run before the display is drawn to the window, because the tuner paints into that
    // picture. No reading means no tuner.
    if (auto reading = Tuner::read (audioProcessor.detectedPitchHz.load(), audioProcessor.semitoneOffset.load(), parameters.tuneSemitones()))
        Tuner::draw (display, *reading);

    drawImageAt (g, display, envelopeDisplay.getPosition(), false);

    // Both states have a picture of their own, so the glyph is drawn on each paint and not just
    // when the loop is on.
    drawImageAt (g, parameters.switchOn (ParamIDs::infLoop) ? infinityOnImage : infinityOffImage, infinityGlyph.getPosition(), view.hoverControl == Control::infiniteLoop);
}
