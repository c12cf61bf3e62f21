#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

/** The editor's compiled-in bitmaps and fonts, and the pictures derived from them.

    Every bitmap lies pixel-aligned on the 700 x 540 base grid (see EditorLayout::Bitmaps);
    one the build does not carry is an invalid image, which then simply draws nothing. The
    background is the built-in one or the chosen skin. Message thread only.
*/
class EditorArtwork
{
public:
    EditorArtwork();

    juce::Image background;
    juce::Image base, design, pressed;
    juce::Image syncOn, fxButtonsOn, tuneButtonsDown;
    juce::Image logoSheet;
    juce::Image velocityOn, infinityOn, infinityOff;

    /** Shows the skin's picture as the background, or the built-in one when it is invalid. */
    void setSkinBackground (const juce::Image& skinPicture);

    juce::Font pixelFont() const;
    juce::Font displayFont() const;
    static float textWidth (const juce::Font&, const juce::String&);

    /** The hover look: every pixel but the dark outlines three quarters of the way to white. */
    static juce::Image lightened (const juce::Image&);

    /** A black key's own pixels, up or held down, transparent around them; made once. */
    const juce::Image& blackKeyImage (int note, bool down);

private:
    juce::Typeface::Ptr pixelTypeface, displayTypeface;
    std::map<int, juce::Image> keyImagesUp, keyImagesDown;

    JUCE_DECLARE_NON_COPYABLE (EditorArtwork)
};
