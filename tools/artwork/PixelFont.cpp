/*
 * Fills 95 glyph slots, one for each character code from 32 to 126, from a text table, then
 * measures and paints text out of them. Measuring and drawing share one lookup and one advance,
 * glyph width plus spacing, so centring can rely on the measured width. Before a table is loaded
 * the glyphs have no rows and nothing is painted.
 */
#include "PixelFont.h"

bool PixelFont::load (const juce::File& table)
{
    *this = {};
    juce::StringArray lines;
    table.readLines (lines);

    Glyph* current = nullptr;
    int found = 0;

    for (auto& line : lines)
    {
        if (line.isEmpty() || line.startsWith ("--"))
            continue;

        if (line.startsWith ("= "))
        {
            const auto name = line.substring (2);
            const auto c = name == "space" ? juce::juce_wchar (' ') : name[0];

            if (c < 32 || c > 126 || (name.length() != 1 && name != "space"))
                return false;

            current = &glyphs[(size_t) (c - 32)];
            ++found;
        }
        else if (current == nullptr)
        {
            // Settings are read only above the first glyph header. A key without a number reads as
            // 0, which for rows fails the load at the end.
            const auto key = line.upToFirstOccurrenceOf (" ", false, false);
            const auto value = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();

            if (key == "rows")
                rows = value;
            else if (key == "baseline")
                baseline = value;
            else if (key == "ascent")
                ascent = value;
            else if (key == "spacing")
                spacing = value;
        }
        else
        {
            // The first row fixes the glyph's width; a later row of another length fails the load.
            if (current->rows.isEmpty())
                current->width = line.length();
            else if (line.length() != current->width)
                return false;

            current->rows.add (line);
        }
    }

    if (found != 95 || rows <= 0)
    {
        *this = {};
        return false;
    }

    return true;
}

const PixelFont::Glyph* PixelFont::find (juce::juce_wchar c) const
{
    // Characters outside the table show as '?', so the index stays within 0 to 94 and the result
    // is never null.
    if (c < 32 || c > 126)
        c = '?';

    return &glyphs[(size_t) (c - 32)];
}

int PixelFont::glyphWidth (char c) const { return find ((juce::juce_wchar) c)->width; }

bool PixelFont::hasInk (char c, int column, int row) const
{
    const auto* glyph = find ((juce::juce_wchar) c);

    if (row < 0 || row >= glyph->rows.size() || column < 0 || column >= glyph->width)
        return false;

    return glyph->rows[row][column] == '#';
}

int PixelFont::textWidth (const juce::String& text, int scale) const
{
    int width = 0;

    for (auto c : text)
        width += find (c)->width + spacing;

    // Widths 5 and 3 with spacing 1 at scale 2 give (10 - 1) * 2 = 18. Without the empty case, no
    // text would measure minus one spacing.
    return text.isEmpty() ? 0 : (width - spacing) * scale;
}

void PixelFont::draw (juce::Graphics& g, const juce::String& text, int x, int top, juce::Colour colour, int scale) const
{
    g.setColour (colour);

    for (auto c : text)
    {
        const auto* glyph = find (c);

        for (int r = 0; r < glyph->rows.size(); ++r)
            for (int col = 0; col < glyph->width; ++col)
                if (glyph->rows[r][col] == '#')
                    g.fillRect (x + col * scale, top + r * scale, scale, scale);

        x += (glyph->width + spacing) * scale;
    }
}

void PixelFont::drawCentred (juce::Graphics& g,
                             const juce::String& text,
                             int centreX,
                             int top,
                             juce::Colour colour,
                             int scale) const
{
    // A text 5 wide starts 2 pixels left of the centre column and is even about it; one 4 wide
    // starts 1 left, so its extra pixel falls on the right.
    draw (g, text, centreX - (textWidth (text, scale) - 1) / 2, top, colour, scale);
}
