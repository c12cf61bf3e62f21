/*
 * Paints a frame either directly, through the painter with a scale transform, or from cached
 * layers that already have the window's size. The cached way first renews the backdrop if it is
 * stale, then compares the values shown with those of the previous frame to choose between drawing
 * the controls afresh and copying the still layer. Cached images are laid down in device pixels
 * before the scale is applied, while the painter's own drawing comes after it. That order matters
 * throughout.
 */
#include "EditorLayers.h"
#include "EditorLayout.h"

using namespace EditorLayout;

namespace
{
// Adds to the context's current transform, so it must be applied once per context or saved state.
// Each new context needs its resampling quality set again for cached and direct drawing to match.
void scaleTo (juce::Graphics& g, float scale)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    if (! juce::approximatelyEqual (scale, 1.0f))
        g.addTransform (juce::AffineTransform::scale (scale));
}
} // namespace

EditorLayers::EditorLayers (EditorPainter& framePainter) : painter (framePainter) {}

float EditorLayers::paint (juce::Graphics& g, const EditorScene& scene)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // Only where the window's pixels are the device's pixels (no further scaling by the
    // display) do pre-scaled layers land exactly.
    if (painter.usesShortcuts()
        && juce::approximatelyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f))
        return paintComposed (g, scene);

    if (! juce::approximatelyEqual (scene.scale, 1.0f))
        g.addTransform (juce::AffineTransform::scale (scene.scale));

    return painter.drawFrame (g, scene);
}

void EditorLayers::composeBackdrop (juce::Rectangle<int> deviceArea, float scale)
{
    const auto corner = logoArea.toRectangle().toFloat().getUnion (painter.versionLabelBox().expanded (1.0f));
    // Rounded outwards to whole device pixels, then kept inside the window. At scale 1.5 the
    // logo's bottom edge, 489, falls on 733.5 and the corner reaches to 734.
    deviceCorner = (corner * scale).getSmallestIntegerContainer().getIntersection (deviceArea);

    backdrop = juce::Image (juce::Image::RGB, deviceArea.getWidth(), deviceArea.getHeight(), true);
    {
        juce::Graphics g (backdrop);
        scaleTo (g, scale);
        painter.drawBackground (g);
    }
    // The copy is essential: a clipped image shares the backdrop's pixels, and the panel drawn
    // into the backdrop below would otherwise show up in this piece too.
    cornerBackground = backdrop.getClippedImage (deviceCorner).createCopy();

    juce::Image panel (juce::Image::ARGB, deviceArea.getWidth(), deviceArea.getHeight(), true);
    {
        juce::Graphics g (panel);
        scaleTo (g, scale);
        painter.drawPanel (g);
    }
    // Copied so that the small piece does not keep the whole window-sized panel alive.
    cornerPanel = panel.getClippedImage (deviceCorner).createCopy();

    {
        juce::Graphics g (backdrop);
        g.drawImageAt (panel, 0, 0);
    }

    backdropScale = scale;
    backdropValid = true;
    // The counter is among the still layer's inputs, so a new backdrop makes them differ and the
    // old still layer is discarded.
    ++backdropGeneration;
}

void EditorLayers::collectStillLayerInputs (std::vector<float>& inputs, const EditorScene& scene) const
{
    // Everything the controls and overlays read, as numbers.
    inputs.clear();
    // Any new value that drawControls or drawOverlays comes to depend on must be added in this
    // function, or the still layer will go on showing the old one.
    scene.parameters.collectValues (inputs);

    const auto& view = scene.view;

    for (const auto value : { view.hoverControl,
                              view.dragSlider,
                              view.dragHandle,
                              view.pressedButton,
                              view.activeKey,
                              backdropGeneration,
                              scene.semitoneOffset,
                              scene.presetModified ? 1 : 0,
                              view.dragHover ? 1 : 0 })
        inputs.push_back ((float) value);

    inputs.push_back (scene.detectedPitchHz);

    // The mask 0xffff covers all 16 MIDI channels; each of the 48 keys adds one value.
    for (int note = firstKeyNote; note <= lastKeyNote; ++note)
        inputs.push_back (scene.keyboard.isNoteOnForChannels (0xffff, note) ? 1.0f : 0.0f);
}

void EditorLayers::composeStillLayer (const EditorScene& scene)
{
    // Left uncleared, because the backdrop has the same size and covers it completely.
    if (stillLayer.getBounds() != backdrop.getBounds())
        stillLayer = juce::Image (juce::Image::RGB, backdrop.getWidth(), backdrop.getHeight(), false);

    juce::Graphics g (stillLayer);
    g.drawImageAt (backdrop, 0, 0);
    scaleTo (g, scene.scale);
    painter.drawControls (g, scene);
    painter.drawOverlays (g, scene);
    stillLayerValid = true;
}

float EditorLayers::paintComposed (juce::Graphics& g, const EditorScene& scene)
{
    const auto deviceArea = windowBounds (scene.scale);

    if (! backdropValid || ! juce::approximatelyEqual (backdropScale, scene.scale)
        || backdrop.getBounds() != deviceArea)
        composeBackdrop (deviceArea, scene.scale);

    collectStillLayerInputs (latestInputs, scene);
    // A change in frame 1 is drawn directly; if frame 2 has equal inputs, it composes the still
    // layer, and frame 3 merely copies it. The first frame ever counts as moving, since the stored
    // inputs are empty.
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
            composeStillLayer (scene);

        g.drawImageAt (stillLayer, 0, 0);
    }

    {
        // The background piece wipes the corner, then logo and label go on, then the panel piece
        // covers them. The clip keeps all this off the rest of the frame.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (deviceCorner);
        g.drawImageAt (cornerBackground, deviceCorner.getX(), deviceCorner.getY());

        {
            juce::Graphics::ScopedSaveState scaled (g);
            scaleTo (g, scene.scale);
            painter.drawLogo (g, scene);
            painter.drawVersionLabel (g, scene);
        }

        // The inner saved state has ended, so the scale is off again and this piece lands on
        // device pixels.
        g.drawImageAt (cornerPanel, deviceCorner.getX(), deviceCorner.getY());
    }

    scaleTo (g, scene.scale);

    if (moving)
    {
        painter.drawControls (g, scene);
        painter.drawMeters (g, scene);
        painter.drawOverlays (g, scene);
        return painter.drawPresetName (g, scene);
    }

    // Controls and overlays are already part of the still layer, so only the meters and the name
    // remain.
    painter.drawMeters (g, scene);
    return painter.drawPresetName (g, scene);
}
