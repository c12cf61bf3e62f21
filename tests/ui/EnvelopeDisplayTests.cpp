/*
 * Pins down, pixel by pixel, the envelope curve and the tuner, both drawn into images of 135 by
 * 75. Each is checked in two stages, first the numbers it computes and then the picture made from
 * such numbers, so a failure shows whether the maths or the drawing has moved. Colours are
 * compared exactly, which holds only while the shapes are drawn without smoothing.
 */
#include "ui/EditorPalette.h"
#include "ui/EnvelopeDisplay.h"
#include "ui/Tuner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using Point = juce::Point<int>;

// Collects coordinates as x, y pairs in a set, so tests can compare whole shapes or count pixels
// without caring about scan order.
std::set<std::pair<int, int>> pixelsOfColour (const juce::Image& image, juce::Colour colour)
{
    std::set<std::pair<int, int>> found;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() == colour.getARGB())
                found.insert ({ x, y });

    return found;
}

bool isGreen (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB() == EditorPalette::green.getARGB();
}

// The shape lists attack, decay, sustain and release from 0 to 1. Each timed stage takes 4 columns
// at its minimum and grows to 34 for the attack or 36 for decay and release. Sustain stays 20
// columns wide: 11 to 31 in the first example, 73 to 93 in the second.
TEST (EnvelopeDisplayTest, PointsAtTheMinimumAndMaximumExamples)
{
    const auto minimum = EnvelopeDisplay::points ({ 0.0f, 0.0f, 1.0f, 0.0f });
    EXPECT_EQ (minimum[0], Point (3, 71));
    EXPECT_EQ (minimum[1], Point (7, 4));
    EXPECT_EQ (minimum[2], Point (11, 4));
    EXPECT_EQ (minimum[3], Point (31, 4));
    EXPECT_EQ (minimum[4], Point (35, 71));

    const auto maximum = EnvelopeDisplay::points ({ 1.0f, 1.0f, 1.0f, 1.0f });
    EXPECT_EQ (maximum[1], Point (37, 4));
    EXPECT_EQ (maximum[2], Point (73, 4));
    EXPECT_EQ (maximum[3], Point (93, 4));
    EXPECT_EQ (maximum[4], Point (129, 71));

    // Sustain 0 lies on row 69; with the release at minimum the last line falls 2 rows.
    const auto silent = EnvelopeDisplay::points ({ 0.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_EQ (silent[2], Point (11, 69));
    EXPECT_EQ (silent[4], Point (35, 71));
}

TEST (EnvelopeDisplayTest, PolylineIsOnePixelWideAndJoinsThePoints)
{
    const EnvelopeDisplay::Shape shape { 1.0f, 1.0f, 1.0f, 1.0f };
    const auto image = EnvelopeDisplay::render (shape, 0);
    const auto p = EnvelopeDisplay::points (shape);

    EXPECT_EQ (image.getWidth(), 135);
    EXPECT_EQ (image.getHeight(), 75);
    EXPECT_FALSE (image.hasAlphaChannel());

    for (const auto& point : p)
        EXPECT_TRUE (isGreen (image, point.x, point.y)) << point.x << ", " << point.y;

    // The attack line climbs 67 rows over 34 columns: exactly one pixel per row, away from
    // the handles' squares.
    for (int y = 8; y <= 68; ++y)
    {
        int count = 0;

        for (int x = 0; x < 40; ++x)
            count += isGreen (image, x, y) ? 1 : 0;

        EXPECT_EQ (count, 1) << "row " << y;
    }

    // The top line runs unbroken from the attack peak to the end of sustain.
    for (int x = 37; x <= 93; ++x)
        EXPECT_TRUE (isGreen (image, x, 4)) << "column " << x;

    // Column 60 lies midway between the corners at 37 and 73, so these two probes test the line's
    // thickness clear of the handles.
    EXPECT_FALSE (isGreen (image, 60, 3));
    EXPECT_FALSE (isGreen (image, 60, 6));
    EXPECT_FALSE (isGreen (image, 0, 0));
    EXPECT_EQ (image.getPixelAt (134, 74).getARGB(), juce::Colours::black.getARGB());
}

TEST (EnvelopeDisplayTest, HoveredOrDraggedHandlesAreDrawnLarger)
{
    const EnvelopeDisplay::Shape shape { 0.5f, 0.5f, 0.5f, 0.5f };
    // Point 0 is the fixed start of the curve, so handle n sits on point n + 1. The second
    // argument of render is a bit mask of enlarged handles, where 1 << 2 selects this one.
    const auto p = EnvelopeDisplay::points (shape)[3]; // handle 2, on the flat sustain line

    const auto small = EnvelopeDisplay::render (shape, 0);
    // The probes go diagonally because the sustain line fills the handle's own row. The small
    // square reaches 1 pixel from its centre and the large one 2.
    EXPECT_TRUE (isGreen (small, p.x + 1, p.y + 1));
    EXPECT_FALSE (isGreen (small, p.x + 2, p.y + 2));

    const auto large = EnvelopeDisplay::render (shape, 1 << 2);
    EXPECT_TRUE (isGreen (large, p.x + 2, p.y + 2));
    EXPECT_TRUE (isGreen (large, p.x - 2, p.y - 2));
    EXPECT_FALSE (isGreen (large, p.x + 3, p.y + 3));
}

//==============================================================================
TEST (TunerTest, NoReadingWithoutADetectedPitch)
{
    EXPECT_FALSE (Tuner::read (0.0f, 12, 0.0f).has_value());
    EXPECT_FALSE (Tuner::read (-5.0f, 12, 0.0f).has_value());
    // NaN compares false with everything, so a plain test for zero or less would let it through.
    EXPECT_FALSE (Tuner::read (std::nanf (""), 12, 0.0f).has_value());
}

struct TunerCase
{
    float hz;
    int offset;
    float tune;
    int litBar;
    bool inTune;
};

class TunerExamples : public ::testing::TestWithParam<TunerCase>
{
};

TEST_P (TunerExamples, LightsTheBarOfTheDeviation)
{
    const auto& c = GetParam();
    const auto reading = Tuner::read (c.hz, c.offset, c.tune);
    ASSERT_TRUE (reading.has_value());
    EXPECT_EQ (reading->litBar, c.litBar);
    EXPECT_EQ (reading->inTune, c.inTune);
}

// The frequency ratio of one cent, a hundredth of a semitone. Raising it to the power n shifts a
// pitch by n cents.
const float cent = std::exp2 (1.0f / 1200.0f);

// Bars run from 0, far flat, to 8, far sharp, with 4 in the middle. In the first row the offset of
// 12 and the tune of -12 semitones cancel, leaving A exactly in tune. In the last row they leave
// 0.3 semitones, which is 30 cents sharp and lights bar 6, the same as raising the frequency by 30
// cents.
INSTANTIATE_TEST_SUITE_P (
    Table,
    TunerExamples,
    ::testing::Values (TunerCase { 440.0f, 12, -12.0f, 4, true }, // A 440 from a file, tuned down an octave
                       TunerCase { 440.0f * std::pow (cent, 30.0f), 12, -12.0f, 6, false }, // 30 cents sharp
                       TunerCase { 440.0f * std::pow (cent, -30.0f), 12, -12.0f, 2, false },
                       TunerCase { 440.0f * std::pow (cent, 4.9f), 12, -12.0f, 4, true },
                       TunerCase { 440.0f * std::pow (cent, 49.0f), 0, 0.0f, 8, false },
                       TunerCase { 440.0f * std::pow (cent, -49.0f), 0, 0.0f, 0, false },
                       TunerCase { 261.63f, 0, 0.0f, 4, true }, // middle C, built-in tone
                       TunerCase { 440.0f, 12, -11.7f, 6, false })); // tune moves the reading

TEST (TunerTest, AReadingOfExactlyFiveCentsCountsAsInTune)
{
    // Filled in by hand, because a frequency put through float maths would hardly land on exactly
    // 5 cents.
    Tuner::Reading reading;
    reading.cents = 5.0f;
    reading.inTune = true;
    reading.litBar = 4;

    juce::Image image (juce::Image::RGB, 135, 75, true);
    Tuner::draw (image, reading);
    EXPECT_TRUE (isGreen (image, 110, 10)); // middle bar
    EXPECT_TRUE (isGreen (image, 110, 18)); // diamond
    EXPECT_EQ (image.getPixelAt (121, 17).getARGB(), EditorPalette::dimGrey.getARGB()); // no sharp sign
    EXPECT_EQ (image.getPixelAt (97, 17).getARGB(), EditorPalette::dimGrey.getARGB()); // no flat sign
}

TEST (TunerTest, InTuneAt440HzLightsTheMiddleBarMarkerAndDiamond)
{
    juce::Image image (juce::Image::RGB, 135, 75, true);
    Tuner::draw (image, *Tuner::read (440.0f, 12, -12.0f));

    // Holds the top and bottom rows of the middle bar, the whole marker and the diamond's outline.
    // The total of 35 checked below covers the rest of the bar and leaves no room for a green
    // centre in the diamond.
    const std::set<std::pair<int, int>> expectedGreen { { 109, 6 },  { 110, 6 },  { 111, 6 },  { 109, 14 }, { 110, 14 },
                                                        { 111, 14 }, { 109, 2 },  { 110, 2 },  { 111, 2 },  { 110, 3 },
                                                        { 110, 18 }, { 109, 19 }, { 111, 19 }, { 110, 20 } };
    const auto green = pixelsOfColour (image, EditorPalette::green);

    for (const auto& pixel : expectedGreen)
        EXPECT_EQ (green.count (pixel), 1u) << pixel.first << ", " << pixel.second;

    EXPECT_EQ (green.size(), 9u * 3u + 4u + 4u); // middle bar, marker, diamond and nothing else
    EXPECT_TRUE (pixelsOfColour (image, EditorPalette::orange).empty());

    // Outer bars are 5 rows tall, the middle one 9.
    EXPECT_EQ (image.getPixelAt (93, 10).getARGB(), EditorPalette::dimGrey.getARGB());
    // Column 93 belongs to bar 0. Bars share their bottom row, 14, so 5 rows reach up to row 10
    // and row 9 is background.
    EXPECT_EQ (image.getPixelAt (93, 9).getARGB(), juce::Colours::black.getARGB());
}

TEST (TunerTest, ThirtyCentsSharpLightsBarSixOrangeAndTheSharpSign)
{
    juce::Image image (juce::Image::RGB, 135, 75, true);
    const auto reading = Tuner::read (440.0f * std::pow (cent, 30.0f), 12, -12.0f);
    ASSERT_TRUE (reading.has_value());
    EXPECT_NEAR (reading->cents, 30.0f, 0.01f);
    Tuner::draw (image, *reading);

    const auto orange = pixelsOfColour (image, EditorPalette::orange);
    EXPECT_EQ (orange.count ({ 117, 8 }), 1u); // bar 6: columns 117..119, rows 8..14
    EXPECT_EQ (orange.count ({ 119, 14 }), 1u);
    EXPECT_EQ (orange.count ({ 121, 17 }), 1u); // sharp sign
    EXPECT_EQ (orange.count ({ 122, 20 }), 1u);
    EXPECT_EQ (orange.size(), 7u * 3u + 12u);
    EXPECT_EQ (image.getPixelAt (97, 19).getARGB(), EditorPalette::dimGrey.getARGB()); // flat grey
    EXPECT_EQ (image.getPixelAt (110, 18).getARGB(), EditorPalette::dimGrey.getARGB()); // diamond grey

    // The marker stays green over the lit bar.
    const auto green = pixelsOfColour (image, EditorPalette::green);
    // Bars are 4 columns apart, so the marker has moved 8 columns from 109 to 117. Comparing the
    // whole set also shows that the middle bar and diamond are no longer green.
    EXPECT_EQ (green, (std::set<std::pair<int, int>> { { 117, 2 }, { 118, 2 }, { 119, 2 }, { 118, 3 } }));
}
} // namespace
