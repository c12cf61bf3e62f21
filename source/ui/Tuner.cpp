/*
 * Turns a detected pitch into a reading against the nearest semitone, then draws it pixel by
 * pixel: read decides cents, lit bar and in-tune state, and draw uses just those.
 */
#include "Tuner.h"
#include "EditorLayout.h"
#include "EditorPalette.h"
#include "PixelCanvas.h"

#include <cmath>

namespace Tuner
{
namespace
{
    const auto green = EditorPalette::green;
    const auto orange = EditorPalette::orange;
    const auto grey = EditorPalette::dimGrey;

    constexpr int barLeft (int bar) noexcept { return EditorLayout::tunerBarLeft + EditorLayout::tunerBarPitch * bar; }
} // namespace

std::optional<Reading> read (float detectedHz, int semitoneOffset, float tuneSemitones) noexcept
{
    // Written as a negation so that NaN is turned away as well.
    if (! (detectedHz > 0.0f))
        return std::nullopt;

    // The note number, A 440 = 69, of what note 60 plays: the voices transpose it by the
    // sample's offset plus tune.
    const float transposition = std::exp2 (((float) semitoneOffset + tuneSemitones) / 12.0f);
    // At 440 Hz with offset 0 and tune 0.25 the note is 69.25: 25 cents sharp, and 25 / 12.5 + 4
    // lights bar 6.
    const float note = 12.0f * std::log2 (transposition * detectedHz / 440.0f) + 69.0f;
    const int nearest = juce::roundToInt (note);

    Reading reading;
    reading.cents = (note - (float) nearest) * 100.0f;
    // Narrower than the middle bar, which reaches about 6 cents either way, so bar 4 can be lit
    // orange.
    reading.inTune = std::abs (reading.cents) <= 5.0f;
    reading.litBar = juce::jlimit (0, 8, juce::roundToInt (reading.cents / 12.5f) + 4);
    return reading;
}

void draw (juce::Image& display, const Reading& reading)
{
    PixelCanvas canvas (display);

    for (int bar = 0; bar < EditorLayout::tunerBarCount; ++bar)
    {
        const auto colour = bar != reading.litBar ? grey : (reading.inTune ? green : orange);

        // Bar 4 starts at row 6 and the outer bars 0 and 8 at row 10, which makes the middle one
        // tallest.
        for (int x = barLeft (bar); x < barLeft (bar) + EditorLayout::tunerBarWidth; ++x)
            canvas.column (x, 6 + std::abs (bar - 4), EditorLayout::tunerBarBottom, colour);
    }

    const int u = barLeft (reading.litBar);
    canvas.set (u, 2, green);
    canvas.set (u + 1, 2, green);
    canvas.set (u + 2, 2, green);
    canvas.set (u + 1, 3, green);

    // The limits mirror inTune, so flat, sharp and diamond are not lit together.
    const auto flat = reading.cents < -5.0f ? orange : grey;
    canvas.column (97, 17, 21, flat);
    canvas.set (98, 19, flat);
    canvas.set (99, 20, flat);
    canvas.set (98, 21, flat);

    const auto sharp = reading.cents > 5.0f ? orange : grey;
    canvas.column (121, 17, 21, sharp);
    canvas.column (123, 17, 21, sharp);
    canvas.set (122, 18, sharp);
    canvas.set (122, 20, sharp);

    const auto diamond = reading.inTune ? green : grey;
    canvas.set (110, 18, diamond);
    canvas.set (109, 19, diamond);
    canvas.set (111, 19, diamond);
    canvas.set (110, 20, diamond);
}
} // namespace Tuner
