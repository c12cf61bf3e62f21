/*
 * Paints a complete editor frame from an EditorScene and the pictures in EditorArtwork, using the
 * fixed coordinates of EditorLayout. drawFrame runs the layers from back to front, and the
 * optional ones return early when the scene does not ask for them. What changes between frames,
 * such as hover, meter levels and animation ticks, is read from the scene. The result of drawFrame
 * comes from drawPresetName: how many pixels the name is too wide, while the scroll offset comes
 * back in through the scene.
 */
#include "EditorPainter.h"
#include "EditorLayout.h"
#include "EditorPalette.h"
#include "ValueFormatting.h"

using namespace EditorLayout;

namespace
{
// Adjacent string literals are joined by the compiler, so a version string of "1.2.3" gives
// "v1.2.3". The macro must therefore expand to a literal.
juce::String versionText() { return "v" JucePlugin_VersionString; }
} // namespace

EditorPainter::EditorPainter (EditorArtwork& pictures) : artwork (pictures), controls (pictures, images) {}

float EditorPainter::drawFrame (juce::Graphics& g, const EditorScene& scene) const
{
    // The call order is the stacking order. The panel goes over the logo and version label and
    // hides them wherever its picture is opaque.
    drawBackground (g);
    drawLogo (g, scene);
    drawVersionLabel (g, scene);
    drawPanel (g);
    drawControls (g, scene);
    drawMeters (g, scene);
    drawOverlays (g, scene);
    return drawPresetName (g, scene);
}

void EditorPainter::drawControls (juce::Graphics& g, const EditorScene& scene) const { controls.draw (g, scene); }

void EditorPainter::drawOverlays (juce::Graphics& g, const EditorScene& scene) const
{
    // The veil comes first so that it covers controls and meters but not the save icon or the drop
    // frame.
    drawVeil (g, scene);
    drawSaveIcon (g, scene);
    drawDropFrame (g, scene);
}

//==============================================================================

//==============================================================================
void EditorPainter::drawBackground (juce::Graphics& g) const
{
    const auto& background = artwork.background;

    // A background of exactly the base size is drawn pixel for pixel; another size is stretched to
    // fill the base area, without keeping its proportions.
    if (background.getWidth() == baseWidth && background.getHeight() == baseHeight)
        g.drawImageAt (background, 0, 0);
    else
        g.drawImage (background, baseArea.toRectangle().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void EditorPainter::drawPanel (juce::Graphics& g) const { g.drawImageAt (artwork.base, 0, 0); }

void EditorPainter::drawLogo (juce::Graphics& g, const EditorScene& scene) const
{
    // The ticks select a frame and the frame selects its rectangle in the sheet. getClippedImage
    // refers to that part of the sheet without copying pixels.
    const auto frame = logoFrameForTicks (scene.view.animationTicks);
    const auto source = logoFrameSource (frame).toRectangle();

    if (artwork.logoSheet.isValid())
        images.drawImageAt (g, artwork.logoSheet.getClippedImage (source), logoArea.getPosition(), false);
}

juce::Rectangle<float> EditorPainter::versionLabelBox() const
{
    // The text width is rounded up and given 16 pixels of padding, 8 on each side of the centred
    // text: 40.3 becomes 41 + 16 = 57, unless the minimum is larger. The right edge is fixed, so a
    // longer version grows the box to the left.
    const auto width = juce::jmax ((int) std::ceil (EditorArtwork::textWidth (artwork.pixelFont(), versionText())) + 16,
                                   versionLabelMinWidth);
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
//==============================================================================
void EditorPainter::drawMeters (juce::Graphics& g, const EditorScene& scene) const
{
    const auto drawBar = [&g] (const Rect& bar, float level)
    {
        // Level 0 has no logarithm and goes straight to the floor, which must be negative for the
        // division below. With a floor of -60, level 0.1 is -20 dB, giving 40 / 60, so a bar 90
        // pixels high fills 60. Levels above 1 stay at full height.
        const auto db = level > 0.0f ? juce::jmax (20.0f * std::log10 (level), meterFloorDb) : meterFloorDb;
        const auto h =
            juce::roundToInt ((float) bar.height * juce::jlimit (0.0f, 1.0f, (db - meterFloorDb) / -meterFloorDb));

        // Bars fill upwards from their bottom edge; heights that round to 0 draw nothing.
        if (h >= 1)
            g.fillRect (bar.x, bar.y + bar.height - h, bar.width, h);
    };

    // drawBar sets no colour itself, so this one serves both bars.
    g.setColour (EditorPalette::green);
    drawBar (meterLeftBar, scene.view.meterLeft);
    drawBar (meterRightBar, scene.view.meterRight);
}

void EditorPainter::drawVeil (juce::Graphics& g, const EditorScene& scene) const
{
    // The veil is painted only while the allFx switch is off.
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
    // Order matters: the ink parts go onto the body, then the hole and label face go onto the ink
    // in the icon colour.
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
    // JUCE draws this outline inside the rectangle, so its full thickness of 3 stays within the
    // base area.
    g.drawRect (baseArea.toRectangle().toFloat(), 3.0f);
}

float EditorPainter::drawPresetName (juce::Graphics& g, const EditorScene& scene) const
{
    const bool modified = scene.presetModified;
    const auto font = artwork.displayFont();

    auto text = scene.presetName + (modified ? "*" : "");

    // While its ticks last, the tune readout replaces the name and its star, but a modified preset
    // still gets the narrower area.
    if (scene.view.tuneDisplayTicks > 0)
        text = ValueFormatting::tuneReadout (scene.parameters.tuneSemitones());

    const auto width = EditorArtwork::textWidth (font, text);
    auto area = nameTextArea;

    if (modified)
        area.width = nameTextAreaModifiedWidth; // leaves room for the save icon

    // A text 230.6 wide in an area of 200 overflows by 30.6; one that fits gives 0 and is centred
    // without scrolling.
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

    // The saved state undoes the clip on return; otherwise later drawing would be confined to the
    // name area.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.toRectangle());
    // The text box starts left of the area by the scroll offset, and the clip hides what sticks
    // out. The 8 extra pixels keep rounding from cutting the end: 230.6 gives 231 + 8 = 239.
    g.drawText (text,
                juce::Rectangle<int> (area.x - juce::roundToInt (scene.view.nameScrollOffset),
                                      area.y,
                                      juce::roundToInt (width) + 8,
                                      area.height),
                juce::Justification::centredLeft,
                false);
    return overflow;
}
