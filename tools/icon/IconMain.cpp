/*
 * Draws an icon, a drop above a fading wave on a rounded tile, and saves it as a PNG for each size
 * given. Coordinates are fractions of the size, and later shapes paint over earlier ones, so the
 * drawing order matters. Sizes are handled one after another and the first failure ends the run,
 * leaving files already written in place: exit code 2 means bad arguments, 1 a file that could not
 * be written.
 */
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>

// kettlewax_icon FOLDER SIZE...: writes FOLDER/SIZExSIZE/apps/kettlewax.png for each size.
// Every size is drawn afresh from the same shapes (no scaling of one bitmap), so small icons
// stay crisp; the same arguments always give the same files.

namespace
{
const juce::Colour graphiteTop { 0xFF2B2E34 }, graphiteBottom { 0xFF1C1E22 }, rim { 0xFF08090B };
const juce::Colour green { 0xFF04CF90 }, amber { 0xFFFF9E2C }, amberLight { 0xFFFFD08A };

/** A drop with its point upwards, centred on (cx, cy) with the given radius of its bowl. */
juce::Path dropShape (float cx, float cy, float radius)
{
    // From the tip, 2.1 radii above the centre, the right side curves down to the bowl and arrives
    // vertically, so it meets the arc without a corner. JUCE measures arc angles clockwise from
    // the top, so half pi to 1.5 pi runs from the right through the bottom to the left.
    juce::Path drop;
    drop.startNewSubPath (cx, cy - radius * 2.1f);
    drop.cubicTo (cx + radius * 0.35f, cy - radius * 1.2f, cx + radius, cy - radius * 0.55f, cx + radius, cy);
    drop.addCentredArc (cx,
                        cy,
                        radius,
                        radius,
                        0.0f,
                        juce::MathConstants<float>::halfPi,
                        juce::MathConstants<float>::pi * 1.5f);
    drop.cubicTo (cx - radius, cy - radius * 0.55f, cx - radius * 0.35f, cy - radius * 1.2f, cx, cy - radius * 2.1f);
    drop.closeSubPath();
    return drop;
}

juce::Image drawIcon (int size)
{
    // The image starts cleared, so the margin around the tile stays transparent.
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const float s = (float) size;
    const auto tile = juce::Rectangle<float> (0.0f, 0.0f, s, s).reduced (s * 0.04f);
    const float corner = s * 0.18f;

    g.setGradientFill (
        juce::ColourGradient (graphiteTop, 0.0f, tile.getY(), graphiteBottom, 0.0f, tile.getBottom(), false));
    g.fillRoundedRectangle (tile, corner);
    g.setColour (rim);
    g.drawRoundedRectangle (tile.reduced (0.5f), corner, juce::jmax (1.0f, s / 48.0f));

    // A decaying wave along the lower part: the sound fading out.
    juce::Path wave;
    const float left = tile.getX() + s * 0.1f, right = tile.getRight() - s * 0.1f, baseline = tile.getY() + s * 0.7f;
    const int steps = juce::jmax (32, size * 2);
    for (int i = 0; i <= steps; ++i)
    {
        const float t = (float) i / (float) steps;
        // y grows downwards, so the minus sign makes the wave rise first. Three full cycles start
        // and end on the baseline while the swing shrinks to exp(-2.6), about 7 percent.
        const float y =
            baseline - s * 0.16f * std::exp (-2.6f * t) * std::sin (t * juce::MathConstants<float>::twoPi * 3.0f);
        const float x = left + t * (right - left);
        if (i == 0)
            wave.startNewSubPath (x, y);
        else
            wave.lineTo (x, y);
    }
    g.setColour (green);
    g.strokePath (wave,
                  juce::PathStrokeType (juce::jmax (1.0f, s * 0.055f),
                                        juce::PathStrokeType::curved,
                                        juce::PathStrokeType::rounded));

    // The drop of wax above it, with a highlight.
    const float radius = s * 0.17f;
    const auto drop = dropShape (s * 0.5f, s * 0.47f, radius);
    // A dark copy 2 percent lower goes first; the drop then covers all but its lower edge, which
    // is left as a shadow.
    g.setColour (rim.withAlpha (0.6f));
    g.fillPath (drop, juce::AffineTransform::translation (0.0f, s * 0.02f));
    g.setGradientFill (juce::ColourGradient (amberLight, s * 0.42f, s * 0.2f, amber, s * 0.55f, s * 0.6f, false));
    g.fillPath (drop);
    // At 16 pixels the highlight would be only about 1 pixel wide; at 32 it is about 2 by 3.
    if (size >= 32)
    {
        g.setColour (juce::Colours::white.withAlpha (0.55f));
        g.fillEllipse (s * 0.5f - radius * 0.55f, s * 0.47f - radius * 0.45f, radius * 0.38f, radius * 0.5f);
    }
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: kettlewax_icon FOLDER SIZE..." << std::endl;
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    for (int i = 2; i < argc; ++i)
    {
        // Text without a leading number gives 0, which the range check refuses.
        const int size = juce::String (argv[i]).getIntValue();
        if (size < 8 || size > 1024)
        {
            std::cerr << "kettlewax_icon: " << argv[i] << " is not an icon size (8-1024)" << std::endl;
            return 2;
        }

        const auto file = folder.getChildFile (juce::String (size) + "x" + juce::String (size) + "/apps/kettlewax.png");
        file.getParentDirectory().createDirectory();
        // FileOutputStream appends to an existing file, so an old icon has to go first.
        file.deleteFile();

        juce::FileOutputStream stream (file);
        if (stream.failedToOpen() || ! juce::PNGImageFormat().writeImageToStream (drawIcon (size), stream))
        {
            std::cerr << "kettlewax_icon: cannot write " << file.getFullPathName() << std::endl;
            return 1;
        }
    }
    return 0;
}
