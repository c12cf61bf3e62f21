#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** The tuner in the envelope display's top right corner: how far the loaded sample, as it
    sounds on MIDI note 60 (transposed by its semitone offset and the tune parameter), lies
    from the nearest equal-tempered semitone. Message thread only. */
namespace Tuner
{
struct Reading
{
    float cents = 0.0f; // deviation from the nearest semitone, -50..50
    int litBar = 4; // which of the nine 12.5-cent bars is lit, 0..8
    bool inTune = true; // within 5 cents
};

/** Nothing when no pitch was detected (detectedHz is 0 or less). */
std::optional<Reading> read (float detectedHz, int semitoneOffset, float tuneSemitones) noexcept;

/** Draws bars, marker, flat and sharp signs and the in-tune diamond into the display
    image, in the display's coordinates. */
void draw (juce::Image& display, const Reading& reading);
} // namespace Tuner
