/*
 * Maps a knob position to a length in beats by cutting the travel into thirteen equal slices, one
 * per table row, shortest first.
 */
#include "NoteDivisions.h"

#include <juce_core/juce_core.h>

const std::array<NoteDivision, 13> noteDivisions { {
    { "1/32", 0.125 },
    { "1/16T", 1.0 / 6.0 },
    { "1/16", 0.25 },
    { "1/8T", 1.0 / 3.0 },
    { "1/16.", 0.375 },
    { "1/8", 0.5 },
    { "1/4T", 2.0 / 3.0 },
    { "1/8.", 0.75 },
    { "1/4", 1.0 },
    { "1/2T", 4.0 / 3.0 },
    { "1/4.", 1.5 },
    { "1/2", 2.0 },
    { "1/1", 4.0 },
} };

int divisionIndex (float normalisedPosition) noexcept
{
    const float scaled = normalisedPosition * 13.0f;

    // The knob's top end (exactly 1) belongs to the last row; NaN picks the first.
    if (! (scaled > 0.0f))
        return 0;

    // Also keeps infinity from the int cast, which would be undefined.
    if (scaled >= 12.0f)
        return 12;

    // Truncation picks the slice: 0.35 gives 4.55, so row 4, 0.375 beats.
    return (int) scaled;
}

double divisionBeats (float normalisedPosition) noexcept
{
    return noteDivisions[(size_t) divisionIndex (normalisedPosition)].beats;
}
