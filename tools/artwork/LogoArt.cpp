/*
 * Paints the window background, the animated logo sheet and the infinity glyphs from code alone.
 * Textures come from hash with fixed seeds and the flame from fixed tables, so repeated runs give
 * the same pixels, which the check mode of the generator depends on. A background is built from
 * the bottom up: texture writes every pixel, then the screws, emblem, word mark and plate go on
 * top. The logo sheet calls logoFrame once per frame, each in its own clipped cell.
 */
#include "LogoArt.h"

#include <cmath>

using namespace Art;
namespace L = EditorLayout;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Adds the same amount to the three channels and clamps each to 0..255. The result is always
// opaque, whatever alpha came in. For example, 0xFF1A1C20 with -10 gives 0xFF101216.
juce::uint32 shade (juce::uint32 argb, int delta)
{
    const auto c = colour (argb);
    const auto ch = [delta] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) v + delta); };
    return juce::Colour (ch (c.getRed()), ch (c.getGreen()), ch (c.getBlue())).getARGB();
}

/** Value noise from -1 to 1 on a grid of `cell` pixels, bilinearly smoothed. */
float smoothNoise (int x, int y, int cell, juce::uint32 seed)
{
    // The remainder 0..1000 is mapped to -1..1. Division and remainder by `cell` expect x and y
    // not to be negative.
    const auto corner = [seed] (int cx, int cy) { return (float) (hash (cx, cy, seed) % 1001u) / 500.0f - 1.0f; };
    const int cx = x / cell, cy = y / cell;
    const float fx = (float) (x % cell) / (float) cell, fy = (float) (y % cell) / (float) cell;
    // Smoothstep weights flatten out at the grid points, so cell borders leave no visible creases.
    // A quarter of the way across a cell the weight is 0.156 instead of 0.25.
    const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    const float top = corner (cx, cy) + (corner (cx + 1, cy) - corner (cx, cy)) * sx;
    const float bottom = corner (cx, cy + 1) + (corner (cx + 1, cy + 1) - corner (cx, cy + 1)) * sx;
    return top + (bottom - top) * sy;
}

/** Base colour of one background pixel before lighting. */
juce::uint32 surfacePixel (LogoArt::Surface surface, int x, int y)
{
    // From -3 to 3, different for each pixel.
    const int fine = (int) (hash (x, y, 7) % 7u) - 3;
    // From -4 to 4 and dependent on y alone, so a whole row shares the value and shows as a
    // horizontal streak.
    const int streak = (int) (hash (0, y, 11) % 9u) - 4;

    switch (surface)
    {
        case LogoArt::Surface::walnut:
        {
            // Wood grain: bands that wander along x, with darker rings.
            const float wobble = 6.0f * std::sin ((float) x * 0.011f + (float) (hash (0, y / 9, 3) % 100u) * 0.06f);
            // Two waves of about 30 and 110 rows per period. Their sum stays within 1.5 either
            // way, so the grain shifts a channel by at most about 14 before the noise is added.
            const float band =
                std::sin (((float) y + wobble) * 0.21f) + 0.5f * std::sin (((float) y - wobble) * 0.057f);
            const int d = juce::roundToInt (band * 9.0f) + fine + streak / 2;
            return shade (0xFF3A2418, d);
        }
        case LogoArt::Surface::slate:
        {
            // Small and large blots overlap: cells of 14 pixels weigh 5, cells of 45 weigh 4.
            const float blot = 5.0f * smoothNoise (x, y, 14, 5) + 4.0f * smoothNoise (x, y, 45, 9);
            return shade (0xFF232A33, juce::roundToInt (blot) + fine);
        }
        case LogoArt::Surface::ember:
        {
            // The centre of the ellipse lies at row 600, below the 540 rows of the background, so
            // only the upper part of the glow is seen. Squaring `glow` further down makes it fade
            // faster.
            const float dx = (float) (x - 350) / 420.0f, dy = (float) (y - 600) / 380.0f;
            const float glow = juce::jmax (0.0f, 1.0f - std::sqrt (dx * dx + dy * dy));
            const auto base = colour (0xFF141012).interpolatedWith (colour (0xFF5A2608), glow * glow);
            return shade (base.getARGB(), fine + streak / 2);
        }
        // Shares its branch with default, so that the function returns a colour for any value.
        case LogoArt::Surface::graphite:
        default:
            return shade (0xFF1A1C20, fine + streak);
    }
}

void texture (juce::Image& image, LogoArt::Surface surface)
{
    // Write-only access is enough because the loops set every pixel; nothing of the earlier
    // content is read.
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // A soft vignette towards the window's edges.
            const float ex = juce::jmin ((float) x, (float) (image.getWidth() - 1 - x)) / 60.0f;
            const float ey = juce::jmin ((float) y, (float) (image.getHeight() - 1 - y)) / 60.0f;
            // The nearer edge decides. At the border a pixel is darkened by 10, 30 pixels in by 5,
            // and from 60 pixels on not at all.
            const float edge = juce::jlimit (0.0f, 1.0f, juce::jmin (ex, ey));
            const int darken = juce::roundToInt ((1.0f - edge) * 10.0f);
            data.setPixelColour (x, y, colour (shade (surfacePixel (surface, x, y), -darken)));
        }
    }
}

void screw (juce::Graphics& g, int cx, int cy)
{
    for (int y = -4; y <= 4; ++y)
    {
        for (int x = -4; x <= 4; ++x)
        {
            // Up to 3.5 from the centre is metal, up to 4.4 outline, and beyond that the
            // background stays as it is.
            const float d = std::sqrt ((float) (x * x + y * y));

            if (d > 4.4f)
                continue;

            juce::uint32 c = Palette::outline;

            // Lit from the upper left: 24 brighter at (-2, -2) and 24 darker at (2, 2).
            if (d <= 3.5f)
                c = shade (0xFF6A6F77, juce::roundToInt ((float) (-x - y) * 6.0f));

            // The slot follows the diagonal x == y. The centre is left out here and filled after
            // the loops.
            if (d <= 3.5f && std::abs (x - y) <= 0 && d > 0.5f)
                c = 0xFF1A1C1F;

            pixel (g, cx + x, cy + y, c);
        }
    }

    pixel (g, cx, cy, 0xFF1A1C1F);
}

/** The product's emblem: a round wax seal with a K pressed into it and one drip. */
void emblem (juce::Graphics& g, const Fonts& fonts, int left, int top)
{
    // Middle of the 32 columns. It serves for the rows as well, and the remaining ones up to 36
    // make room for the drip.
    const float c = 15.5f;

    for (int y = 0; y < 36; ++y)
    {
        for (int x = 0; x < 32; ++x)
        {
            const float dx = (float) x - c, dy = (float) y - c;
            const float d = std::sqrt (dx * dx + dy * dy);
            const float a = std::atan2 (dy, dx);
            // Nine shallow lobes: the radius swings between 13.1 and 15.3.
            const float rim = 14.2f + 1.1f * std::cos (9.0f * a);
            // Four columns wide; the two outer ones end at row 32 instead of 33, which rounds the
            // tip.
            const bool drip = x >= 20 && x <= 23 && y >= 26 && y <= 33 - (x == 20 || x == 23 ? 1 : 0);

            if (d > rim + 1.0f && ! drip)
                continue;

            juce::uint32 col = Palette::outline;

            if (d <= rim || drip)
            {
                const float light = (-dx - dy) / 30.0f; // lit from the upper left
                col = shade (Palette::green, juce::roundToInt (light * 60.0f) - 30);

                // The dark ring reaches from 9.8 to 11.2 and the light one from 9.1 to 10.1. Where
                // they overlap the dark one wins, as it is tested first.
                if (std::abs (d - 10.5f) < 0.7f && ! drip)
                    col = 0xFF036B4B;
                else if (std::abs (d - 9.6f) < 0.5f && ! drip)
                    col = shade (Palette::green, 20);
            }

            pixel (g, left + x, top + y, col);
        }
    }

    pixel (g, left + 21, top + 28, 0xFF8CF5D2);
    // The lighter letter goes first, one pixel down and right, so that the dark one drawn over it
    // leaves a lit lower edge.
    fonts.display.draw (g, "K", left + 11, top + 10, colour (0xFF0A3F30));
    fonts.display.draw (g, "K", left + 10, top + 9, colour (0xFF02261B));
}

void wordMark (juce::Graphics& g, const Fonts& fonts, int left, int top)
{
    const juce::String name ("KETTLEWAX");
    fonts.display.draw (g, name, left + 1, top + 1, juce::Colours::black);

    // Draw the word once per row band so it can carry a vertical metal gradient.
    juce::Image word (juce::Image::ARGB, fonts.display.textWidth (name) + 2, 20, true);
    {
        // The white text serves as a mask. The Graphics object has to be gone before the pixels
        // are opened for reading and writing below.
        juce::Graphics wg (word);
        fonts.display.draw (wg, name, 0, 0, juce::Colours::white);
    }

    juce::Image::BitmapData data (word, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < word.getHeight(); ++y)
    {
        // The gradient reaches its darker end at row 13 and is clamped below it.
        const float t = (float) y / 13.0f;
        const auto rowColour = colour (0xFFF4F7F9).interpolatedWith (colour (0xFF8E98A2), juce::jlimit (0.0f, 1.0f, t));

        // Transparent pixels are skipped, which keeps the gaps between the letters open. Row 7
        // breaks the gradient with one fixed colour.
        for (int x = 0; x < word.getWidth(); ++x)
            if (data.getPixelColour (x, y).getAlpha() > 0)
                data.setPixelColour (x, y, y == 7 ? colour (0xFFCFD5DB) : rowColour);
    }

    g.drawImageAt (word, left, top);
    fill (g, { left, top + 17, fonts.display.textWidth (name), 1 }, Palette::greenDim);
    fonts.small.draw (g, "SAMPLE  INSTRUMENT", left, top + 21, colour (0xFF7D858E));
}

void flame (juce::Graphics& g, int frame, int left, int top)
{
    // Sway and height per flicker step; a fixed table keeps every frame reproducible.
    static constexpr float sway[10] = { 0.0f, 0.6f, 1.0f, 0.5f, -0.2f, -0.8f, -1.0f, -0.4f, 0.3f, 0.1f };
    static constexpr float tallness[10] = { 9.0f, 9.5f, 10.0f, 9.2f, 8.6f, 9.0f, 9.8f, 10.2f, 9.4f, 8.8f };
    // The flicker repeats every ten frames, so its cycle also closes when a 60-frame animation
    // starts over.
    const float s = sway[frame % 10], h = tallness[frame % 10];
    const float baseY = 10.0f, cx = 7.5f;

    for (int y = 0; y < 12; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            const float up = (baseY - (float) y) / h; // 0 at the wick, 1 at the tip
            if (up < -0.25f || up > 1.0f)
                continue;

            // Sway grows with the square of the height: the base stays on the wick while the tip
            // moves by up to 2 pixels.
            const float centre = cx + s * up * up * 2.0f;
            // At the wick the half width is 2.6 * 1.4 = 3.64, and it shrinks to 0 at the tip. The
            // test above limits `up` to 1, which keeps the square root valid.
            const float width =
                up < 0.0f ? 2.6f + up * 6.0f : 2.6f * std::sqrt (1.0f - up) * (1.0f + 0.4f * (1.0f - up));
            const float d = std::abs ((float) x - centre);

            if (d > width + 1.2f)
                continue;

            // From outside to inside: a translucent halo, then orange, yellow and a pale core that
            // is confined to the lower part of the flame.
            juce::Colour col;
            if (d > width)
                col = colour (Palette::orange).withAlpha ((juce::uint8) 70);
            else if (d < width * 0.35f && up < 0.55f)
                col = colour (0xFFFFF6DA);
            else if (d < width * 0.7f)
                col = colour (0xFFFFD66A);
            else
                col = colour (Palette::orange);

            g.setColour (col);
            g.fillRect (left + x, top + y, 1, 1);
        }
    }
}

void logoFrame (juce::Graphics& g, const Fonts& fonts, int frame)
{
    // The candle: the maker's mark.
    flame (g, frame, 2, 4);
    fill (g, { 9, 14, 1, 3 }, 0xFF2A1E14);
    fill (g, { 6, 17, 7, 15 }, 0xFFE9E2CC);
    fill (g, { 6, 17, 1, 15 }, 0xFFFFFCF0);
    fill (g, { 11, 17, 2, 15 }, 0xFFB9AF95);
    fill (g, { 7, 17, 3, 2 }, 0xFFFFFCF0);
    fill (g, { 10, 18, 1, 4 }, 0xFFF6F1E2);
    fill (g, { 3, 32, 13, 2 }, 0xFF6A6F77);
    fill (g, { 2, 34, 15, 2 }, 0xFF3C4047);

    // The name, with a glint that sweeps across it in the second part of the cycle.
    const juce::String name ("TALLOWMERE");
    const int textLeft = 22, textTop = 12;
    const int width = fonts.small.textWidth (name);
    // The glint starts at -8 in frame 10 and moves 1.55 pixels a frame, reaching the text at
    // column 22 around frame 30 and column 68 in frame 59. The value -100 keeps it far from the
    // letters in the first ten frames.
    const float glint = frame >= 10 ? -8.0f + (float) (frame - 10) * 1.55f : -100.0f;

    juce::Image word (juce::Image::ARGB, width, 7, true);
    {
        juce::Graphics wg (word);
        fonts.small.draw (wg, name, 0, 0, juce::Colours::white);
    }

    for (int y = 0; y < word.getHeight(); ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            if (word.getPixelAt (x, y).getAlpha() == 0)
                continue;

            // The glint leans: its centre moves 0.6 pixels to the right with each row down.
            const float dist = std::abs ((float) (x + textLeft) - (glint + (float) y * 0.6f));
            const auto c = dist < 1.5f ? 0xFFFFFFFFu : (dist < 4.0f ? Palette::mint : 0xFFD3D8DEu);
            pixel (g, textLeft + x, textTop + y, c);
        }
    }

    fill (g, { textLeft, textTop + 10, width, 1 }, Palette::greenDim);
    fonts.small.draw (g, "SOUNDWORKS", textLeft + 1, textTop + 13, colour (0xFF7D858E));
}
} // namespace

namespace LogoArt
{
juce::Image renderBackground (Surface surface, const Fonts& fonts)
{
    juce::Image image (juce::Image::RGB, L::baseWidth, L::baseHeight, true);
    texture (image, surface);
    juce::Graphics g (image);

    for (auto [x, y] : { std::pair<int, int> { 10, 10 }, { 689, 10 }, { 10, 529 }, { 689, 529 } })
        screw (g, x, y);

    emblem (g, fonts, 26, 34);
    wordMark (g, fonts, 66, 38);

    // A recessed plate that houses the animated logo.
    const Rect plate = L::fromInclusive (588, 683, 445, 492);
    // Translucent black, so the surface's texture still shows through the recess.
    fill (g, plate, juce::Colour (0xFF000000).withAlpha ((juce::uint8) 110));
    // The lower highlight is derived from the surface's own colour at the plate's bottom row, so
    // it suits each of the textures.
    bevel (g, plate, 0xFF08090B, shade (surfacePixel (surface, 600, 492), 22));
    return image;
}

juce::Image renderLogoSheet (const Fonts& fonts)
{
    juce::Image sheet (juce::Image::ARGB, L::logoColumns * L::logoFrameWidth, L::logoRows * L::logoFrameHeight, true);
    juce::Graphics g (sheet);

    for (int f = 0; f < L::logoFrameCount; ++f)
    {
        const auto r = L::logoFrameSource (f);
        // Restores clip and origin after each frame; otherwise the offsets would add up from one
        // frame to the next.
        juce::Graphics::ScopedSaveState state (g);
        // Clipping comes before the origin moves, because the rectangle is given in sheet
        // coordinates. It keeps a frame from painting into its neighbour.
        g.reduceClipRegion (r.toRectangle());
        g.setOrigin (r.x, r.y);
        logoFrame (g, fonts, f);
    }

    return sheet;
}

juce::Image renderInfinityGlyph (bool lit)
{
    // Both states take their size from the lit entry, so the layout has to give infinityOff the
    // same size.
    const auto size = L::Bitmaps::infinityOn;
    juce::Image image (juce::Image::RGB, size.width, size.height, true);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    // Distance of every pixel to a lemniscate sampled densely.
    constexpr int samples = 720;
    std::array<juce::Point<float>, samples> curve;
    for (int i = 0; i < samples; ++i)
    {
        const float t = 2.0f * pi * (float) i / (float) samples;
        const float s = std::sin (t), k = 1.0f + s * s;
        // The curve spans 12.5 pixels either side of column 15.5 and about 4.2 above and below row
        // 8.5.
        curve[(size_t) i] = { 15.5f + 12.5f * std::cos (t) / k, 8.5f + 12.0f * s * std::cos (t) / k };
    }

    const auto full = colour (lit ? Palette::green : 0xFF5C6168);
    for (int y = 0; y < size.height; ++y)
    {
        for (int x = 0; x < size.width; ++x)
        {
            float best = 100.0f;
            for (auto p : curve)
                best = juce::jmin (best, p.getDistanceFrom ({ (float) x, (float) y }));

            // Full colour up to 0.6 pixels from the curve and none from 1.6 on; at 1.1 the mix is
            // half, which smooths the stroke.
            const float coverage = juce::jlimit (0.0f, 1.0f, 1.6f - best);
            data.setPixelColour (x, y, juce::Colours::black.interpolatedWith (full, coverage));
        }
    }

    return image;
}
} // namespace LogoArt
