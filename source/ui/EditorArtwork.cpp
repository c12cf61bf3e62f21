/*
 * Looks up the bitmaps and typefaces compiled into the binary when an EditorArtwork is
 * constructed, then derives further pictures from them on request. A missing resource gives an
 * invalid image or a null typeface instead of an error, and the functions below are written to
 * accept both. The black-key cutouts are taken from base and pressed at first use and then kept,
 * so those two must not change afterwards. A skin replaces the background alone, which leaves the
 * cutouts valid.
 */
#include "EditorArtwork.h"
#include "EditorLayout.h"

#include <BinaryData.h>

using namespace EditorLayout;

namespace
{
// Turns a file name into the identifier under which it is looked up: "pixelmix.ttf" becomes
// "pixelmix_ttf".
juce::String resourceNameFor (const char* fileName)
{
    return juce::String (fileName).replaceCharacter ('.', '_').replaceCharacter ('-', '_');
}

/** A compiled-in bitmap, decoded once per process (the cache is keyed by the data's
    address); an invalid image when the build carries no such resource. */
juce::Image compiledImage (const BitmapSpec& spec)
{
    int size = 0;

    if (auto* data = BinaryData::getNamedResource (resourceNameFor (spec.fileName).toRawUTF8(), size))
        return juce::ImageCache::getFromMemory (data, size);

    return {};
}

juce::Typeface::Ptr compiledTypeface (const char* fileName)
{
    int size = 0;

    if (auto* data = BinaryData::getNamedResource (resourceNameFor (fileName).toRawUTF8(), size))
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

    return {};
}

juce::Font fontFor (const juce::Typeface::Ptr& typeface, float pointHeight)
{
    // With a null typeface the text is still drawn, in JUCE's default font at the same point
    // height.
    const auto font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    return font.withPointHeight (pointHeight);
}
} // namespace

EditorArtwork::EditorArtwork()
    : background (compiledImage (Bitmaps::background))
    , base (compiledImage (Bitmaps::base))
    , design (compiledImage (Bitmaps::design))
    , pressed (compiledImage (Bitmaps::pressed))
    , syncOn (compiledImage (Bitmaps::syncOn))
    , fxButtonsOn (compiledImage (Bitmaps::fxButtonsOn))
    , tuneButtonsDown (compiledImage (Bitmaps::tuneButtonsDown))
    , logoSheet (compiledImage (Bitmaps::logoSheet))
    , velocityOn (compiledImage (Bitmaps::velocityOn))
    , infinityOn (compiledImage (Bitmaps::infinityOn))
    , infinityOff (compiledImage (Bitmaps::infinityOff))
    , pixelTypeface (compiledTypeface (Fonts::pixelFileName))
    , displayTypeface (compiledTypeface (Fonts::displayFileName))
{
}

void EditorArtwork::setSkinBackground (const juce::Image& skinPicture)
{
    background = skinPicture.isValid() ? skinPicture : compiledImage (Bitmaps::background);
}

juce::Font EditorArtwork::pixelFont() const { return fontFor (pixelTypeface, Fonts::pixelPointHeight); }

juce::Font EditorArtwork::displayFont() const { return fontFor (displayTypeface, Fonts::displayPointHeight); }

float EditorArtwork::textWidth (const juce::Font& font, const juce::String& text)
{
    // The -1 measures to the last glyph and the true counts whitespace, so trailing spaces add to
    // the width.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::Image EditorArtwork::lightened (const juce::Image& source)
{
    if (! source.isValid())
        return {};

    // A juce::Image is a shared handle to its pixels, so writing without this copy would lighten
    // the source itself.
    auto copy = source.createCopy();

    if (! copy.isARGB())
        copy = copy.convertedToFormat (juce::Image::ARGB);

    juce::Image::BitmapData pixels (copy, juce::Image::BitmapData::readWrite);

    // Shrinks the distance to white to three quarters: 100 lies 155 below 255, 0.75 * 155 rounds
    // to 116, and the result is 139. 255 stays 255.
    const auto towardsWhite = [] (juce::uint8 c)
    { return (juce::uint8) (255 - juce::roundToInt (0.75f * (float) (255 - c))); };

    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);

            // Dark pixels are the outlines, which keep their colour.
            if (c.getAlpha() == 0 || c.getRed() + c.getGreen() + c.getBlue() <= hoverOutlineLimit)
                continue;

            pixels.setPixelColour (x,
                                   y,
                                   juce::Colour (towardsWhite (c.getRed()),
                                                 towardsWhite (c.getGreen()),
                                                 towardsWhite (c.getBlue()),
                                                 c.getAlpha()));
        }
    }

    return copy;
}

// Up and down pictures have separate caches. The returned reference stays valid while other notes
// are added, because a std::map does not move its elements.
const juce::Image& EditorArtwork::blackKeyImage (int note, bool down)
{
    auto& cache = down ? keyImagesDown : keyImagesUp;

    if (auto found = cache.find (note); found != cache.end())
        return found->second;

    // A white key's rectangle covers parts of its black neighbours, which are laid over it
    // again from these: the pixels that are dark on the panel, copied from the up or the
    // held-down picture.
    const juce::Rectangle<int> key = keyBounds (note);
    // Cleared to transparent, so pixels skipped below let the white keys show through. If base or
    // pressed is invalid, this empty picture is what gets cached.
    juce::Image image (juce::Image::ARGB, key.getWidth(), key.getHeight(), true);

    if (base.isValid() && pressed.isValid())
    {
        const auto& source = down ? pressed : base;
        const juce::Image::BitmapData panel (base, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (image, juce::Image::BitmapData::writeOnly);

        for (int y = key.getY(); y < key.getBottom(); ++y)
        {
            for (int x = key.getX(); x < key.getRight(); ++x)
            {
                if (x >= panel.width || y >= panel.height || x >= from.width || y >= from.height)
                    continue;

                // The mask is read from base for both states, so the held-down cutout has the same
                // outline as the raised one.
                const auto c = panel.getPixelColour (x, y);

                // Moves panel coordinates to the picture's own: for note 37, whose key starts at x
                // 41, panel pixel (41, 448) lands on (0, 0). Each key's top is keyTop, so this
                // equals subtracting key.getY().
                if (c.getRed() + c.getGreen() + c.getBlue() <= blackKeyPixelLimit)
                    to.setPixelColour (x - key.getX(), y - keyTop, from.getPixelColour (x, y));
            }
        }
    }

    return cache.emplace (note, image).first->second;
}
