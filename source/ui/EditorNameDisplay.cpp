/*
 * Builds the editor's two fonts, measures text and draws the name display. drawPresetName measures
 * the chosen text on each call and stores its overflow in view.nameScrollMax; it only reads
 * view.nameScrollOffset, which has to be advanced elsewhere. The pixel font and textWidth also
 * serve the version label.
 */
#include "KettlewaxEditor.h"
#include "EditorPalette.h"
#include "PluginProcessor.h"
#include "ValueFormatting.h"

// The preset-name display: the name (with "*" while modified), or for a moment after a tune
// step the tune readout. A text too wide for its area scrolls; the timer moves it.

using namespace EditorLayout;

namespace
{
// Without a typeface the default font stands in, so text still appears, though with other widths.
juce::Font fontFor (const juce::Typeface::Ptr& typeface, float pointHeight)
{
    const auto font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    return font.withPointHeight (pointHeight);
}
} // namespace

juce::Font KettlewaxEditor::pixelFont() const
{
    return fontFor (pixelTypeface, Fonts::pixelPointHeight);
}

juce::Font KettlewaxEditor::displayFont() const
{
    return fontFor (displayTypeface, Fonts::displayPointHeight);
}

float KettlewaxEditor::textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // Start 0 and count -1 take in all glyphs; true counts whitespace, so trailing spaces widen
    // the result.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

void KettlewaxEditor::drawPresetName (juce::Graphics& g)
{
    const bool modified = audioProcessor.presetModified.load();
    const auto font = displayFont();

    auto text = audioProcessor.getPresetName() + (modified ? "*" : "");

    if (view.tuneDisplayTicks > 0)
        text = ValueFormatting::tuneReadout (parameters.tuneSemitones());

    const auto width = textWidth (font, text);
    auto area = nameTextArea;

    if (modified)
        area.width = nameTextAreaModifiedWidth; // leaves room for the save icon

    // A text 130.5 wide in an area of 100 gives 30.5, one of 80 gives 0 and is centred below.
    view.nameScrollMax = juce::jmax (width - (float) area.width, 0.0f);

    g.setFont (font);
    g.setColour (EditorPalette::green);

    if (view.nameScrollMax <= 0.0f)
    {
        auto box = nameCentredBox;

        if (modified)
            box.width = nameCentredBoxModifiedWidth;

        g.drawText (text, box.toRectangle(), juce::Justification::centred, false);
        return;
    }

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.toRectangle());
    // A growing offset moves the text left under the clip. The 8 spare pixels keep rounding from
    // cutting the last glyph.
    g.drawText (text,
                juce::Rectangle<int> (area.x - juce::roundToInt (view.nameScrollOffset), area.y, juce::roundToInt (width) + 8, area.height),
                juce::Justification::centredLeft,
                false);
}
