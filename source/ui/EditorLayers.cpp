#include "KettlewaxEditor.h"
#include "PluginProcessor.h"

// At 300 % zoom, scaling the 700 x 540 background and panel alone costs tens of milliseconds
// per frame, though they change only with the skin and the zoom, and most of what lies on
// top changes only when the user or the host moves something. So a frame is put together
// from two pre-composed layers at device resolution:
//
//   backdrop     background and panel, redone with the skin or the zoom;
//   still layer  the backdrop with every control and overlay on it, composed once the
//                values it shows have stayed the same for a frame (while they change, the
//                frame is drawn on the backdrop instead).
//
// A frame at rest copies the still layer and draws only what moves on its own: the logo corner
// (the logo and the version label lie between background and panel, so that corner is laid
// again in full order from stored pieces of both), the meters and the preset name. Nothing
// else overlaps those areas, so the picture is exactly the one drawing every layer gives:
// the layers hold the very pixels the scaled drawing produces (drawn the same way, over
// whole rows), which the tests compare pixel for pixel.

using namespace EditorLayout;

namespace
{
void scaleTo (juce::Graphics& g, float scale)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    if (! juce::approximatelyEqual (scale, 1.0f))
        g.addTransform (juce::AffineTransform::scale (scale));
}
} // namespace

void KettlewaxEditor::composeBackdrop (juce::Rectangle<int> deviceArea)
{
    const auto corner = logoArea.toRectangle().toFloat().getUnion (versionLabelBox().expanded (1.0f));
    deviceCorner = (corner * scale).getSmallestIntegerContainer().getIntersection (deviceArea);

    backdrop = juce::Image (juce::Image::RGB, deviceArea.getWidth(), deviceArea.getHeight(), true);
    {
        juce::Graphics g (backdrop);
        scaleTo (g, scale);
        drawBackground (g);
    }
    cornerBackground = backdrop.getClippedImage (deviceCorner).createCopy();

    juce::Image panel (juce::Image::ARGB, deviceArea.getWidth(), deviceArea.getHeight(), true);
    {
        juce::Graphics g (panel);
        scaleTo (g, scale);
        g.drawImageAt (baseImage, 0, 0);
    }
    cornerPanel = panel.getClippedImage (deviceCorner).createCopy();

    {
        juce::Graphics g (backdrop);
        g.drawImageAt (panel, 0, 0);
    }

    backdropScale = scale;
    backdropValid = true;
    ++backdropGeneration;
}

void KettlewaxEditor::collectStillLayerInputs (std::vector<float>& inputs) const
{
    // Everything the controls and overlays read, as numbers.
    inputs.clear();

    for (auto* p : audioProcessor.getParameters())
        inputs.push_back (p->getValue());

    for (const auto value : { view.hoverControl, view.dragSlider, view.dragHandle, view.pressedButton, view.activeKey, backdropGeneration, audioProcessor.semitoneOffset.load(), audioProcessor.presetModified.load() ? 1 : 0, view.dragHover ? 1 : 0 })
        inputs.push_back ((float) value);

    inputs.push_back (audioProcessor.detectedPitchHz.load());

    for (int note = firstKeyNote; note <= lastKeyNote; ++note)
        inputs.push_back (audioProcessor.keyboardState.isNoteOnForChannels (0xffff, note) ? 1.0f : 0.0f);
}

void KettlewaxEditor::composeStillLayer()
{
    if (stillLayer.getBounds() != backdrop.getBounds())
        stillLayer = juce::Image (juce::Image::RGB, backdrop.getWidth(), backdrop.getHeight(), false);

    juce::Graphics g (stillLayer);
    g.drawImageAt (backdrop, 0, 0);
    scaleTo (g, scale);
    drawControls (g);
    drawOverlays (g);
    stillLayerValid = true;
}

bool KettlewaxEditor::paintComposed (juce::Graphics& g)
{
    // Only where the window's pixels are the device's pixels (no further scaling by the
    // display) do pre-scaled layers land exactly.
    if (! useShortcuts || ! juce::approximatelyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f))
        return false;

    const auto deviceArea = windowBounds (scale);

    if (! backdropValid || ! juce::approximatelyEqual (backdropScale, scale) || backdrop.getBounds() != deviceArea)
        composeBackdrop (deviceArea);

    collectStillLayerInputs (latestInputs);
    const bool moving = latestInputs != stillLayerInputs;

    if (moving)
    {
        // While something moves, composing a still layer would only be thrown away: draw
        // the frame on the backdrop, and compose once it has come to rest.
        std::swap (latestInputs, stillLayerInputs);
        stillLayerValid = false;
        g.drawImageAt (backdrop, 0, 0);
    }
    else
    {
        if (! stillLayerValid)
            composeStillLayer();

        g.drawImageAt (stillLayer, 0, 0);
    }

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (deviceCorner);
        g.drawImageAt (cornerBackground, deviceCorner.getX(), deviceCorner.getY());

        {
            juce::Graphics::ScopedSaveState scaled (g);
            scaleTo (g, scale);
            drawLogo (g);
            drawVersionLabel (g);
        }

        g.drawImageAt (cornerPanel, deviceCorner.getX(), deviceCorner.getY());
    }

    scaleTo (g, scale);

    if (moving)
    {
        drawControls (g);
        drawMeters (g);
        drawOverlays (g);
        drawPresetName (g);
        return true;
    }

    drawMeters (g);
    drawPresetName (g);
    return true;
}
