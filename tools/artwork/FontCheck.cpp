/*
 * Renders the two TrueType fonts through JUCE and compares the result with the glyph tables that
 * the artwork itself is drawn from. Each font goes through fontMatches, which stops early if it
 * cannot load its input but otherwise collects every mismatch before it returns.
 */
#include "FontCheck.h"
#include "PixelFont.h"
#include "ui/EditorLayout.h"

namespace
{
bool fontMatches (const juce::File& ttf, const juce::File& table, float pointHeight, std::ostream& log)
{
    PixelFont glyphs;
    juce::MemoryBlock data;

    if (! glyphs.load (table) || ! ttf.loadFileAsData (data))
    {
        log << ttf.getFileName() << ": font or glyph table missing\n";
        return false;
    }

    auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    if (typeface == nullptr)
    {
        log << ttf.getFileName() << ": not a font JUCE can read\n";
        return false;
    }

    const auto font = juce::Font (typeface).withPointHeight (pointHeight);
    bool ok = true;

    // The tolerance of 0.01 pixel absorbs float rounding only.
    if (std::abs (font.getAscent() - (float) glyphs.getAscent()) > 0.01f)
    {
        log << ttf.getFileName() << ": ascent " << font.getAscent() << " pixels, table says " << glyphs.getAscent()
            << "\n";
        ok = false;
    }

    // The empty border lets ink that falls outside the glyph's cell be counted; hasInk is
    // therefore also asked about coordinates from -4 upwards.
    constexpr int margin = 4;
    for (char c = 32; c < 127; ++c)
    {
        const int width = glyphs.glyphWidth (c);
        juce::Image image (juce::Image::ARGB, width + 2 * margin, glyphs.getRows() + 2 * margin, true);
        {
            // The inner scope ends the Graphics object before the pixels are read.
            juce::Graphics g (image);
            g.setFont (font);
            g.setColour (juce::Colours::white);
            g.drawSingleLineText (juce::String::charToString (c), margin, margin + glyphs.getBaseline());
        }

        // Alpha above 127 counts as ink, so faint smoothing at an edge is tolerated.
        int wrong = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if ((image.getPixelAt (x, y).getAlpha() > 127) != glyphs.hasInk (c, x - margin, y - margin))
                    ++wrong;

        const float advance = font.getStringWidthFloat (juce::String::charToString (c));
        // The table keeps ink width and gap apart: a glyph 5 wide with spacing 1 must advance by
        // 6.
        const auto expectedAdvance = (float) (width + glyphs.getSpacing());

        if (wrong != 0 || std::abs (advance - expectedAdvance) > 0.01f)
        {
            log << ttf.getFileName() << ": '" << c << "' has " << wrong << " wrong pixels, advance " << advance
                << " instead of " << expectedAdvance << "\n";
            ok = false;
        }
    }

    return ok;
}
} // namespace

bool fontsMatchTables (const juce::File& resourceFolder, const juce::File& tableFolder, std::ostream& log)
{
    namespace F = EditorLayout::Fonts;
    // Kept in variables so that the second font is checked even when the first fails.
    const bool pixel = fontMatches (resourceFolder.getChildFile (F::pixelFileName),
                                    tableFolder.getChildFile ("pixelmix.txt"),
                                    F::pixelPointHeight,
                                    log);
    const bool display = fontMatches (resourceFolder.getChildFile (F::displayFileName),
                                      tableFolder.getChildFile ("determination.txt"),
                                      F::displayPointHeight,
                                      log);
    return pixel && display;
}
