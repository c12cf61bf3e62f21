/*
 * Repaints the keys that are held or hovered on top of a panel that already shows every key at
 * rest. White keys go first and their rectangles are collected; the black keys follow and use that
 * list to find which of them were painted over. Black-key cut-outs are built on first request and
 * cached by note, in one map for each state.
 */
#include "KettlewaxEditor.h"
#include "PluginProcessor.h"

// The on-screen keyboard: held keys (from the mouse or from MIDI input) are copied from the
// pressed panel, the hovered key is lightened. A white key's rectangle covers parts of its
// black neighbours, so those are laid over it again from images that hold only the black
// key's own pixels.

using namespace EditorLayout;

const juce::Image& KettlewaxEditor::blackKeyImage (int note, bool down)
{
    auto& cache = down ? keyImagesDown : keyImagesUp;

    if (auto found = cache.find (note); found != cache.end())
        return found->second;

    const auto key = keyBounds (note);
    juce::Image image (juce::Image::ARGB, key.getWidth(), key.getHeight(), true);

    if (baseImage.isValid() && pressedImage.isValid())
    {
        const auto& source = down ? pressedImage : baseImage;
        // The mask is read from the base panel in both states, so a pressed key is cut to the same
        // outline even where its own pixels are lighter than the limit.
        const juce::Image::BitmapData panel (baseImage, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (image, juce::Image::BitmapData::writeOnly);

        for (int y = key.getY(); y < key.getBottom(); ++y)
        {
            for (int x = key.getX(); x < key.getRight(); ++x)
            {
                if (x >= panel.width || y >= panel.height || x >= from.width || y >= from.height)
                    continue;

                const auto c = panel.getPixelColour (x, y);

                // Note 37 has its rectangle at (41, 448), so panel pixel (45, 450) lands at (4,
                // 2); pixels over the limit stay transparent.
                if (c.getRed() + c.getGreen() + c.getBlue() <= blackKeyPixelLimit)
                    to.setPixelColour (x - key.getX(), y - keyTop, from.getPixelColour (x, y));
            }
        }
    }

    return cache.emplace (note, image).first->second;
}

void KettlewaxEditor::drawKeyboard (juce::Graphics& g)
{
    const auto isHeld = [this] (int note)
    { return audioProcessor.keyboardState.isNoteOnForChannels (0xffff, note); };
    const auto isHovered = [this] (int note)
    { return view.hoverControl == Control::keyboard && view.activeKey == note; };

    juce::RectangleList<int> redrawnWhiteKeys;

    for (int note = firstKeyNote; note <= lastKeyNote; ++note)
    {
        if (isBlackKey (note))
            continue;

        const auto key = keyBounds (note);

        if (isHeld (note))
            drawRegion (g, pressedImage, key, false);
        else if (isHovered (note))
            drawRegion (g, baseImage, key, true);
        else
            continue;

        redrawnWhiteKeys.addWithoutMerging (key);
    }

    // Note 37 spans x 41 to 52 and overlaps white keys 36 (27 to 45) and 38 (47 to 65), so
    // redrawing either one brings it back here.
    for (int note = firstKeyNote; note <= lastKeyNote; ++note)
    {
        if (! isBlackKey (note))
            continue;

        const juce::Rectangle<int> key = keyBounds (note);
        const bool held = isHeld (note);
        const bool hovered = ! held && isHovered (note);

        if (held || hovered || redrawnWhiteKeys.intersectsRectangle (key))
            drawImageAt (g, blackKeyImage (note, held), key.getPosition(), hovered);
    }
}
