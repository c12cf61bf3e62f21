#pragma once

#include "PixelFont.h"
#include "ui/EditorLayout.h"

#include <juce_graphics/juce_graphics.h>

/** The artwork's palette and the few pixel-exact drawing helpers every bitmap is built from.
    Everything is drawn with opaque colours on whole pixels, so the pictures are identical on
    every run and the editor's pixel copies line up. */
namespace Art
{
using EditorLayout::Rect;

namespace Palette
{
    // The editor's own colours, which the artwork matches.
    constexpr juce::uint32 green = 0xFF04CF90;
    constexpr juce::uint32 mint = 0xFF9CFFDC;
    constexpr juce::uint32 orange = 0xFFFF9E2C;
    constexpr juce::uint32 nearBlack = 0xFF030303;

    constexpr juce::uint32 outline = 0xFF08090B;
    constexpr juce::uint32 panelTop = 0xFF2B2E34;
    constexpr juce::uint32 panelBottom = 0xFF1C1E22;
    constexpr juce::uint32 panelLight = 0xFF444850;
    constexpr juce::uint32 panelShade = 0xFF121316;
    constexpr juce::uint32 titleBar = 0xFF141619;
    constexpr juce::uint32 titleAccent = 0xFF0A6A4C;
    constexpr juce::uint32 titleText = 0xFFE4E8EC;
    constexpr juce::uint32 labelText = 0xFFAEB5BD;
    constexpr juce::uint32 grooveDark = 0xFF101114;
    constexpr juce::uint32 grooveLight = 0xFF3A3E45;
    constexpr juce::uint32 display = 0xFF020403;
    constexpr juce::uint32 greenDim = 0xFF0B5A42;
} // namespace Palette

/** The two pixel fonts, read from tools/fonts. */
struct Fonts
{
    PixelFont small, display;

    bool load (const juce::File& folder)
    {
        return small.load (folder.getChildFile ("pixelmix.txt"))
               && display.load (folder.getChildFile ("determination.txt"));
    }
};

inline juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }

inline void fill (juce::Graphics& g, Rect r, juce::Colour c)
{
    g.setColour (c);
    g.fillRect (r.x, r.y, r.width, r.height);
}

inline void fill (juce::Graphics& g, Rect r, juce::uint32 c) { fill (g, r, colour (c)); }

inline void pixel (juce::Graphics& g, int x, int y, juce::uint32 c) { fill (g, { x, y, 1, 1 }, c); }

/** A one-pixel outline just inside r. */
inline void outline (juce::Graphics& g, Rect r, juce::uint32 c)
{
    fill (g, { r.x, r.y, r.width, 1 }, c);
    fill (g, { r.x, r.getBottom() - 1, r.width, 1 }, c);
    fill (g, { r.x, r.y, 1, r.height }, c);
    fill (g, { r.getRight() - 1, r.y, 1, r.height }, c);
}

/** Light top and left edges, dark bottom and right ones, just inside r. */
inline void bevel (juce::Graphics& g, Rect r, juce::uint32 light, juce::uint32 dark)
{
    fill (g, { r.x, r.y, r.width - 1, 1 }, light);
    fill (g, { r.x, r.y, 1, r.height - 1 }, light);
    fill (g, { r.x + 1, r.getBottom() - 1, r.width - 1, 1 }, dark);
    fill (g, { r.getRight() - 1, r.y + 1, 1, r.height - 1 }, dark);
}

/** A vertical gradient with one flat colour per row, so it is exact at every zoom. */
inline void rowGradient (juce::Graphics& g, Rect r, juce::uint32 top, juce::uint32 bottom)
{
    for (int row = 0; row < r.height; ++row)
    {
        const float t = r.height > 1 ? (float) row / (float) (r.height - 1) : 0.0f;
        fill (g, { r.x, r.y + row, r.width, 1 }, colour (top).interpolatedWith (colour (bottom), t));
    }
}

/** A small deterministic hash, for textures that must come out the same on every run. */
inline juce::uint32 hash (int x, int y, juce::uint32 seed)
{
    auto h = (juce::uint32) x * 374761393u + (juce::uint32) y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

/** A copy of part of an image, as its own image of that size. */
inline juce::Image crop (const juce::Image& source, Rect r) { return source.getClippedImage (r).createCopy(); }
} // namespace Art
