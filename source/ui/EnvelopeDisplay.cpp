/*
 * Turns four normalised envelope values into a small picture, first the connecting lines and then
 * the handles on top of them.
 */
#include "EnvelopeDisplay.h"
#include "EditorLayout.h"
#include "EditorPalette.h"
#include "PixelCanvas.h"

namespace EnvelopeDisplay
{
std::array<juce::Point<int>, 5> points (const Shape& shape) noexcept
{
    return EditorLayout::envelopePoints (shape.attack, shape.decay, shape.sustain, shape.release);
}

juce::Image render (const Shape& shape, int enlargedHandles)
{
    juce::Image image (juce::Image::RGB,
                       EditorLayout::envelopeDisplay.width,
                       EditorLayout::envelopeDisplay.height,
                       true);

    {
        PixelCanvas canvas (image);
        const auto p = points (shape);

        for (size_t i = 0; i + 1 < p.size(); ++i)
            forEachLinePixel (p[i], p[i + 1], [&canvas] (juce::Point<int> q) { canvas.set (q, EditorPalette::green); });

        for (int handle = 0; handle < 4; ++handle)
        {
            // With enlargedHandles at 5 (binary 101), handles 0 and 2 get radius 2, the others
            // radius 1. Handle i sits on point i + 1, as the start point has none.
            const bool enlarged = (enlargedHandles & (1 << handle)) != 0;
            canvas.fillSquare (p[(size_t) handle + 1], enlarged ? 2 : 1, EditorPalette::green);
        }
    }

    return image;
}
} // namespace EnvelopeDisplay
