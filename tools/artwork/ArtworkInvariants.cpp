/*
 * Tests three rendered panels against the regions, keys and thumb rectangles that EditorLayout
 * declares. Alpha is compared with the panel regions on the three images in turn, while key
 * brightness is read from the base image alone. The thumb test compares the alternative image with
 * the base pixel by pixel, so both have to use the same layout. Findings go to the caller's log
 * and are folded into one result.
 */
#include "ArtworkInvariants.h"
#include "ui/EditorLayout.h"

namespace L = EditorLayout;

namespace
{
// The sum runs from 0 to 765; alpha plays no part in it.
int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

bool inAnyPanel (int x, int y)
{
    for (const auto& r : L::Panels::all)
        if (r.contains (x, y))
            return true;

    return false;
}

bool inBlackKey (int x, int y)
{
    for (int note = L::firstKeyNote; note <= L::lastKeyNote; ++note)
        if (L::isBlackKey (note) && L::keyBounds (note).contains (x, y))
            return true;

    return false;
}

// Only alpha 255 inside and 0 outside is accepted, so a half-transparent pixel on a smoothed edge
// counts as wrong on either side.
bool opaqueExactlyInPanels (const juce::Image& image, const char* name, std::ostream& log)
{
    int wrong = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != (inAnyPanel (x, y) ? 255 : 0))
                ++wrong;

    if (wrong != 0)
        log << name << ": " << wrong << " pixels are transparent inside a panel region or drawn outside one\n";

    return wrong == 0;
}
} // namespace

bool panelKeepsItsPromises (const juce::Image& base,
                            const juce::Image& design,
                            const juce::Image& pressed,
                            std::ostream& log)
{
    // All three are checked, so the log names every panel that is wrong.
    const bool baseOk = opaqueExactlyInPanels (base, "base panel", log);
    const bool designOk = opaqueExactlyInPanels (design, "alternative panel", log);
    const bool pressedOk = opaqueExactlyInPanels (pressed, "pressed panel", log);
    bool ok = baseOk && designOk && pressedOk;

    int confusedKeyPixels = 0;
    for (int note = L::firstKeyNote; note <= L::lastKeyNote; ++note)
    {
        const auto r = L::keyBounds (note);

        for (int y = r.y; y < r.getBottom(); ++y)
        {
            for (int x = r.x; x < r.getRight(); ++x)
            {
                // A sum equal to the limit still counts as dark.
                const bool dark = brightness (base.getPixelAt (x, y)) <= L::blackKeyPixelLimit;

                // Black keys read dark throughout; white keys light wherever no black key lies.
                if (L::isBlackKey (note) ? ! dark : (dark && ! inBlackKey (x, y)))
                    ++confusedKeyPixels;
            }
        }
    }

    if (confusedKeyPixels != 0)
    {
        log << "keyboard: " << confusedKeyPixels
            << " key pixels are on the wrong side of the black-key brightness limit\n";
        ok = false;
    }

    // Where both images hold the same colour, the thumb has left the base showing. One such pixel
    // is enough to fail, and returning at once keeps the log to a single line.
    for (auto source : { L::verticalThumbSource, L::horizontalThumbSource })
    {
        for (int y = source.y; y < source.getBottom(); ++y)
        {
            for (int x = source.x; x < source.getRight(); ++x)
            {
                if (design.getPixelAt (x, y) == base.getPixelAt (x, y))
                {
                    log << "alternative panel: the thumb at " << source.x << ", " << source.y
                        << " does not cover its rectangle\n";
                    return false;
                }
            }
        }
    }

    return ok;
}
