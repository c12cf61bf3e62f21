#pragma once

#include <juce_graphics/juce_graphics.h>

/** Single-pixel writes into an image, for the displays that are drawn pixel by pixel.

    Points outside the image are skipped, so callers can draw shapes that touch the border
    without checking every pixel themselves.
*/
class PixelCanvas
{
public:
    explicit PixelCanvas (juce::Image& image) : data (image, juce::Image::BitmapData::readWrite) {}

    void set (int x, int y, juce::Colour colour)
    {
        if (x >= 0 && y >= 0 && x < data.width && y < data.height)
            data.setPixelColour (x, y, colour);
    }

    void set (juce::Point<int> p, juce::Colour colour) { set (p.x, p.y, colour); }

    /** A filled square of side (2 x radius + 1) centred on the point. */
    void fillSquare (juce::Point<int> centre, int radius, juce::Colour colour)
    {
        for (int y = centre.y - radius; y <= centre.y + radius; ++y)
            for (int x = centre.x - radius; x <= centre.x + radius; ++x)
                set (x, y, colour);
    }

    /** A vertical run of pixels, both ends included. */
    void column (int x, int top, int bottom, juce::Colour colour)
    {
        for (int y = top; y <= bottom; ++y)
            set (x, y, colour);
    }

private:
    juce::Image::BitmapData data;
};
