/*
 * Paints one still picture of the window from back to front: background, logo and base panel
 * first, then thumbs, lit switches, the envelope, held keys, a hovered button, the meters and the
 * name. Pixels and fonts come from the given folder, while positions and source rectangles come
 * from EditorLayout. The order matters, because each layer covers what lies under it. Most steps
 * draw through one Graphics object, but the black keys are written straight into the output image.
 */
#include "Preview.h"
#include "ui/EditorLayout.h"

#include <map>

namespace L = EditorLayout;

namespace
{
juce::Image load (const juce::File& folder, const char* name)
{
    // Gives a null image when the file is missing or is not a readable picture.
    return juce::ImageFileFormat::loadFrom (folder.getChildFile (name));
}

juce::Font font (const juce::File& folder, const char* name, float pointHeight)
{
    // The typeface is made from the file's bytes, so the font need not be installed on the system.
    juce::MemoryBlock data;
    folder.getChildFile (name).loadFileAsData (data);
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize()))
        .withPointHeight (pointHeight);
}

// One rectangle serves as both source and destination, which works because a control sits at the
// same place in each panel bitmap.
void copyRegion (juce::Graphics& g, const juce::Image& from, L::Rect r)
{
    g.drawImageAt (from.getClippedImage (r), r.x, r.y);
}
} // namespace

juce::Image composePreview (const juce::File& folder)
{
    const auto background = load (folder, L::Bitmaps::background.fileName);
    const auto base = load (folder, L::Bitmaps::base.fileName);
    const auto design = load (folder, L::Bitmaps::design.fileName);
    const auto pressed = load (folder, L::Bitmaps::pressed.fileName);
    const auto small = font (folder, L::Fonts::pixelFileName, L::Fonts::pixelPointHeight);
    const auto display = font (folder, L::Fonts::displayFileName, L::Fonts::displayPointHeight);

    juce::Image out (juce::Image::RGB, L::baseWidth, L::baseHeight, true);
    juce::Graphics g (out);
    // The base panel goes on last of these three, so background and logo show only where it is
    // transparent.
    g.drawImageAt (background, 0, 0);
    g.drawImageAt (load (folder, L::Bitmaps::logoSheet.fileName).getClippedImage (L::logoFrameSource (14)),
                   L::logoArea.x,
                   L::logoArea.y);
    g.drawImageAt (base, 0, 0);

    using namespace ParamIDs;
    // Sample readings keyed by parameter ID; a slider with no entry here gets an empty text.
    const std::map<juce::String, const char*> texts {
        { attack, "12ms" },  { decay, "640ms" },   { sustain, "72%" },   { release, "1.2s" }, { fdManual, "35%" },
        { fdWidth, "50%" },  { fdSpeed, "0.4hz" }, { fdRegen, "20%" },   { fdMix, "40%" },    { dlTime, "1/8." },
        { dlFb, "45%" },     { dlMix, "30%" },     { rvSize, "80%" },    { rvDamp, "40%" },   { rvMix, "25%" },
        { wbRate, "4.0hz" }, { wbDepth, "60%" },   { wbShape, "120ms" }, { stDrive, "12db" }, { stTone, "+0%" },
        { stMix, "65%" },    { glide, "80ms" }
    };
    for (size_t i = 0; i < L::sliders.size(); ++i)
    {
        const auto& row = L::sliders[i];
        const auto text = texts.count (row.paramID) != 0 ? texts.at (row.paramID) : "";
        // Spreads the thumbs between 0.15 and 0.85 in a fixed pattern, so repeated runs match.
        // Sliders 0, 1 and 2 give remainders 0, 4 and 8, hence 0.15, 0.43 and 0.71; the pattern
        // repeats after 11 sliders.
        const float v = 0.15f + 0.7f * (float) ((i * 37) % 11) / 10.0f;
        const auto thumb = row.thumbBounds (v);
        g.drawImageAt (design.getClippedImage (row.vertical ? L::verticalThumbSource : L::horizontalThumbSource),
                       thumb.x,
                       thumb.y);

        if (row.hasValueText)
        {
            // The light copy goes first, in its own box, so that the dark text lies on top of it
            // as the readable layer.
            g.setFont (small);
            g.setColour (juce::Colour (0xFFAFAFAF));
            g.drawText (text, row.valueShadowBox().toRectangle(), juce::Justification::centredTop, false);
            g.setColour (juce::Colour (0xFF030303));
            g.drawText (text, row.valueTextBox().toRectangle(), juce::Justification::centredTop, false);
        }
    }

    copyRegion (g, design, L::polyButton);
    copyRegion (g, design, L::doubleButton);
    for (auto lamp : { L::flangerPowerLamp, L::delayPowerLamp, L::reverbPowerLamp, L::saturationPowerLamp })
        copyRegion (g, design, lamp);
    g.drawImageAt (load (folder, L::Bitmaps::syncOn.fileName), L::delaySyncButton.x, L::delaySyncButton.y);
    // Both lit buttons are cut from one sheet, so their source rectangles differ from their places
    // on the panel.
    const auto fx = load (folder, L::Bitmaps::fxButtonsOn.fileName);
    g.drawImageAt (fx.getClippedImage (L::fxAllFxOnSource), L::allFxButton.x, L::allFxButton.y);
    g.drawImageAt (fx.getClippedImage (L::fxSmashOnSource), L::smashButton.x, L::smashButton.y);

    // The envelope display as the editor draws it, roughly, and its infinity switch.
    g.setColour (juce::Colours::black);
    g.fillRect (L::envelopeDisplay.toRectangle());
    const auto points = L::envelopePoints (0.2f, 0.5f, 0.6f, 0.5f);
    g.setColour (juce::Colour (0xFF04CF90));
    // The extra half puts a line one pixel wide on pixel centres: a point with x = 10 is drawn at
    // 49.5, the middle of column 49. Writing the test as i + 1 avoids unsigned wrap-around when
    // there are no points.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        g.drawLine ((float) points[i].x + 39.5f,
                    (float) points[i].y + 109.5f,
                    (float) points[i + 1].x + 39.5f,
                    (float) points[i + 1].y + 109.5f,
                    1.0f);
    // Handles are 3 x 3 squares centred on the same pixel as the line, columns 48 to 50 for x =
    // 10. The first point gets none.
    for (size_t i = 1; i < points.size(); ++i)
        g.fillRect (39 + points[i].x - 1, 109 + points[i].y - 1, 3, 3);
    g.drawImageAt (load (folder, L::Bitmaps::infinityOn.fileName), L::infinityGlyph.x, L::infinityGlyph.y);

    // A held C and C sharp: the white key whole, the black one through the panel's dark pixels.
    copyRegion (g, pressed, L::keyBounds (60));
    for (int note : { 59, 61 })
    {
        const auto key = L::keyBounds (note == 59 ? 58 : note);
        // The dark-pixel test reads the base panel even when the pressed look is painted, so the
        // key's shape does not depend on its pressed colours. Lighter pixels in the rectangle keep
        // what is already there, such as the held white key.
        for (int y = key.y; y < key.getBottom(); ++y)
            for (int x = key.x; x < key.getRight(); ++x)
                if (const auto c = base.getPixelAt (x, y);
                    c.getRed() + c.getGreen() + c.getBlue() <= L::blackKeyPixelLimit)
                    out.setPixelAt (x, y, (note == 61 ? pressed : base).getPixelAt (x, y));
    }

    // The PRESETS button under the mouse, lightened as the editor does it.
    auto hovered = base.getClippedImage (L::presetsButton).createCopy();
    // Works on a copy because a clipped image shares its pixels with the one it came from; writing
    // to the clip would change the base panel too.
    for (int y = 0; y < hovered.getHeight(); ++y)
    {
        for (int x = 0; x < hovered.getWidth(); ++x)
        {
            const auto c = hovered.getPixelAt (x, y);
            // Moves a channel a quarter of the way to white: 100 becomes 255 - 116 = 139, and 255
            // stays 255.
            const auto lift = [] (juce::uint8 v)
            { return (juce::uint8) (255 - juce::roundToInt (0.75f * (float) (255 - v))); };
            // Transparent pixels and the dark outline are left alone, and alpha is kept, so the
            // button's edge does not change.
            if (c.getAlpha() != 0 && c.getRed() + c.getGreen() + c.getBlue() > L::hoverOutlineLimit)
                hovered.setPixelAt (
                    x,
                    y,
                    juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha()));
        }
    }
    g.drawImageAt (hovered, L::presetsButton.x, L::presetsButton.y);

    g.setColour (juce::Colour (0xFF04CF90));
    // Both fills end 96 pixels below the top of their bar (30 + 66 and 36 + 60), so they differ
    // only in how high they reach.
    g.fillRect (L::meterLeftBar.x, L::meterLeftBar.y + 30, 4, 66);
    g.fillRect (L::meterRightBar.x, L::meterRightBar.y + 36, 4, 60);
    g.setFont (display);
    g.drawText ("Warm Glass Pad*",
                L::nameCentredBox.toRectangle().withWidth (L::nameCentredBoxModifiedWidth),
                juce::Justification::centred,
                false);
    return out;
}
