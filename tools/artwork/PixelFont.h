#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** One of the instrument's pixel fonts, read from its glyph table (the text files in tools/fonts), so the
    artwork's labels are drawn pixel for pixel from the same glyphs as the TrueType fonts. */
class PixelFont
{
public:
    /** Reads a glyph table; false (and an empty font) when the file is missing or malformed. */
    bool load (const juce::File& table);

    /** Ink width of a text in pixels: its advances without the spacing after the last glyph. */
    int textWidth (const juce::String& text, int scale = 1) const;

    /** Draws a text whose cap top (the glyph table's first row) is at `top`. */
    void draw (juce::Graphics& g, const juce::String& text, int x, int top, juce::Colour colour, int scale = 1) const;

    /** Draws a text centred on the pixel column `centreX`. */
    void drawCentred (juce::Graphics& g,
                      const juce::String& text,
                      int centreX,
                      int top,
                      juce::Colour colour,
                      int scale = 1) const;

    /** Whether the glyph of `c` has ink at (column, row) of its table; false outside it. */
    bool hasInk (char c, int column, int row) const;

    int glyphWidth (char c) const;
    int getRows() const noexcept { return rows; }
    int getBaseline() const noexcept { return baseline; }
    int getAscent() const noexcept { return ascent; }
    int getSpacing() const noexcept { return spacing; }

private:
    struct Glyph
    {
        int width = 0;
        juce::StringArray rows;
    };

    const Glyph* find (juce::juce_wchar c) const;

    std::array<Glyph, 95> glyphs;
    int rows = 0, baseline = 0, ascent = 0, spacing = 0;
};
