/*
 * Paints the editor component itself. paint first offers the frame to paintComposed and draws the
 * layers one by one only when that declines. The layers read the view state, the parameters and
 * the processor directly at paint time. Images placed through drawImageAt share its optional hover
 * lightening and its clipping shortcut.
 */
#include "KettlewaxEditor.h"
#include "EditorPalette.h"
#include "PluginProcessor.h"

// The frame's drawing order: background, logo, version label, panel, the controls whose look
// differs from the panel's, the displays, the overlays and the preset name. Everything is
// drawn in base coordinates under one scale transform with nearest-neighbour sampling, so
// zoomed pixels stay sharp.

using namespace EditorLayout;

void KettlewaxEditor::paint (juce::Graphics& g)
{
    // Set before paintComposed, so that the composed path starts with the same sampling as the
    // layered one.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // True means the frame is already complete; drawing on would paint it twice.
    if (paintComposed (g))
        return;

    // Has to come before the first layer, since all positions below are base coordinates. At a
    // scale of 1 no transform is added.
    if (! juce::approximatelyEqual (scale, 1.0f))
        g.addTransform (juce::AffineTransform::scale (scale));

    drawBackground (g);
    drawLogo (g);
    drawVersionLabel (g);
    // Lies over the logo and the version label, so those show only where this image lets them
    // through.
    g.drawImageAt (baseImage, 0, 0);
    drawControls (g);
    drawMeters (g);
    drawOverlays (g);
    drawPresetName (g);
}

void KettlewaxEditor::drawControls (juce::Graphics& g)
{
    drawSliders (g);
    drawSwitches (g);
    drawPushButtons (g);
    drawEnvelopeDisplay (g);
    drawKeyboard (g);
}

void KettlewaxEditor::drawOverlays (juce::Graphics& g) const
{
    // Later overlays stay undimmed by the veil because it is drawn before them.
    drawVeil (g);
    drawSaveIcon (g);
    drawDropFrame (g);
}

void KettlewaxEditor::drawBackground (juce::Graphics& g) const
{
    if (backgroundImage.getWidth() == baseWidth && backgroundImage.getHeight() == baseHeight)
        g.drawImageAt (backgroundImage, 0, 0);
    else
        g.drawImage (backgroundImage, baseArea.toRectangle().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void KettlewaxEditor::drawLogo (juce::Graphics& g) const
{
    const auto frame = logoFrameForTicks (view.animationTicks);
    const auto source = logoFrameSource (frame).toRectangle();

    if (logoSheet.isValid())
        drawImageAt (g, logoSheet.getClippedImage (source), logoArea.getPosition(), false);
}

juce::Rectangle<float> KettlewaxEditor::versionLabelBox() const
{
    // Measured with the same font that drawVersionLabel uses; a different one there would make the
    // text miss its box.
    const auto width = juce::jmax ((int) std::ceil (textWidth (pixelFont(), versionText())) + 16, versionLabelMinWidth);
    return juce::Rectangle<int> (versionLabelRight - width, versionLabelTop, width, versionLabelHeight).toFloat();
}

juce::String KettlewaxEditor::versionText()
{
    return "v" JucePlugin_VersionString;
}

void KettlewaxEditor::drawVersionLabel (juce::Graphics& g) const
{
    if (view.hoverControl != Control::logo)
        return;

    const auto box = versionLabelBox();
    g.setColour (EditorPalette::labelBox);
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (EditorPalette::mint);
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setFont (pixelFont());
    g.drawText (versionText(), box, juce::Justification::centred, false);
}

//==============================================================================
void KettlewaxEditor::drawRegion (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, bool lighten) const
{
    if (! image.isValid())
        return;

    // The piece goes back to the position it was cut from, so the image must be laid out in base
    // coordinates like the panel.
    drawImageAt (g, image.getClippedImage (area), area.getPosition(), lighten);
}

void KettlewaxEditor::drawImageAt (juce::Graphics& g, const juce::Image& image, juce::Point<int> topLeft, bool lighten) const
{
    if (! image.isValid())
        return;

    // The reference keeps a lightened temporary alive to the end of this method. The lightened
    // picture is computed anew on each call.
    const auto& picture = lighten ? lightened (image) : image;

    if (! useShortcuts)
    {
        g.drawImageAt (picture, topLeft.x, topLeft.y);
        return;
    }

    // A scaled image is clipped against the whole clip region, a cost that grows with the
    // window's height; a clip just around the image (with a margin, so it cuts nothing at
    // 50 %) keeps that work to the image's own rows without changing a pixel.
    juce::Graphics::ScopedSaveState state (g);
    // A 20 x 10 picture at (5, 5) gets the clip (3, 3, 24, 14). At 50 % the margin of 2 is one
    // pixel on screen.
    g.reduceClipRegion (juce::Rectangle<int> (topLeft.x, topLeft.y, picture.getWidth(), picture.getHeight()).expanded (2));
    g.drawImageAt (picture, topLeft.x, topLeft.y);
}

juce::Image KettlewaxEditor::lightened (const juce::Image& source)
{
    if (! source.isValid())
        return {};

    // juce::Image is a shared handle: without a real copy the writes below would change the source
    // picture too.
    auto copy = source.createCopy();

    // Must happen before BitmapData is created, because that gives access to the pixels of the
    // image as it is then.
    if (! copy.isARGB())
        copy = copy.convertedToFormat (juce::Image::ARGB);

    juce::Image::BitmapData pixels (copy, juce::Image::BitmapData::readWrite);

    // Moves a channel a quarter of the way to 255: 100 is 155 away, 0.75 of that rounds to 116,
    // giving 139. A channel at 255 stays there, and 0 becomes 64.
    const auto towardsWhite = [] (juce::uint8 c)
    { return (juce::uint8) (255 - juce::roundToInt (0.75f * (float) (255 - c))); };

    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            // The limit is compared with the sum of the three channels, which runs from 0 to 765,
            // not with a single one. Fully transparent pixels are left alone, and the others keep
            // their alpha, so the shape's edges do not change.
            const auto c = pixels.getPixelColour (x, y);

            // Dark pixels are the outlines, which keep their colour.
            if (c.getAlpha() == 0 || c.getRed() + c.getGreen() + c.getBlue() <= hoverOutlineLimit)
                continue;

            pixels.setPixelColour (x, y, juce::Colour (towardsWhite (c.getRed()), towardsWhite (c.getGreen()), towardsWhite (c.getBlue()), c.getAlpha()));
        }
    }

    return copy;
}

//==============================================================================
void KettlewaxEditor::drawMeters (juce::Graphics& g) const
{
    const auto drawBar = [&g] (const Rect& bar, float level)
    {
        const auto db = level > 0.0f ? juce::jmax (20.0f * std::log10 (level), meterFloorDb) : meterFloorDb;
        // The bar's height is linear in decibels: halving the level takes off the same number of
        // pixels, about 6 dB worth, anywhere above the floor.
        const auto h = juce::roundToInt ((float) bar.height * juce::jlimit (0.0f, 1.0f, (db - meterFloorDb) / -meterFloorDb));

        // Below half a pixel the height rounds to 0 and no bar is drawn; otherwise it grows
        // upwards from the bottom edge.
        if (h >= 1)
            g.fillRect (bar.x, bar.y + bar.height - h, bar.width, h);
    };

    g.setColour (EditorPalette::green);
    drawBar (meterLeftBar, view.meterLeft);
    drawBar (meterRightBar, view.meterRight);
}

void KettlewaxEditor::drawVeil (juce::Graphics& g) const
{
    if (parameters.switchOn (ParamIDs::allFx))
        return;

    g.setColour (EditorPalette::veil);

    for (const auto& area : veil)
        g.fillRect (area.toRectangle());
}

void KettlewaxEditor::drawSaveIcon (juce::Graphics& g) const
{
    // The flag is an atomic in the processor, read afresh at each paint.
    if (! audioProcessor.presetModified.load())
        return;

    const auto iconColour = view.hoverControl == Control::saveIcon ? EditorPalette::mint : EditorPalette::green;
    const auto fill = [&g] (const Rect& r, juce::Colour c)
    {
        g.setColour (c);
        g.fillRect (r.toRectangle());
    };

    using namespace SaveIconParts;
    // Body first, then the ink shapes, then the cut-outs on top of them; another order would bury
    // the smaller parts.
    fill (body, iconColour);
    fill (shutter, EditorPalette::ink);
    fill (label, EditorPalette::ink);
    fill (shutterHole, iconColour);
    fill (labelFace, iconColour);
    fill (leftCorner, EditorPalette::ink);
    fill (rightCorner, EditorPalette::ink);
}

void KettlewaxEditor::drawDropFrame (juce::Graphics& g) const
{
    if (! view.dragHover)
        return;

    g.setColour (EditorPalette::green);
    g.drawRect (baseArea.toRectangle().toFloat(), 3.0f);
}
