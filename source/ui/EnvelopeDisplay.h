#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The envelope panel's small black display: the amplitude envelope as a one-pixel green
    polyline with four draggable handles.

    Coordinates are the display's own (origin at its top left corner, 135 x 75 pixels).
    The horizontal lengths follow the knobs' normalised travel, not time, so the parameters'
    skew shows. Message thread only.
*/
namespace EnvelopeDisplay
{
/** Normalised (0..1) values of attack, decay, sustain and release. */
struct Shape
{
    float attack = 0.0f, decay = 0.0f, sustain = 0.0f, release = 0.0f;
};

/** P0 (start) to P4 (end of release); P1 to P4 are handles 0 to 3. */
std::array<juce::Point<int>, 5> points (const Shape& shape) noexcept;

/** Bresenham's integer line, one pixel wide, both end points set. */
template <typename SetPixel>
void forEachLinePixel (juce::Point<int> from, juce::Point<int> to, SetPixel&& setPixel)
{
    const int dx = std::abs (to.x - from.x), sx = from.x < to.x ? 1 : -1;
    const int dy = -std::abs (to.y - from.y), sy = from.y < to.y ? 1 : -1;
    int error = dx + dy;
    auto p = from;

    for (;;)
    {
        setPixel (p);

        if (p == to)
            return;

        const int doubled = 2 * error;

        if (doubled >= dy)
        {
            error += dy;
            p.x += sx;
        }

        if (doubled <= dx)
        {
            error += dx;
            p.y += sy;
        }
    }
}

/** A new opaque black image with the polyline and the handles. Bit i of enlargedHandles
    draws handle i (hovered or dragged) 5 x 5 instead of 3 x 3. */
juce::Image render (const Shape& shape, int enlargedHandles);
} // namespace EnvelopeDisplay
