/*
 * Turns parameter values into short display texts, choosing the unit by parameter id and falling
 * back to a rounded percentage.
 */
#include "ValueFormatting.h"
#include "Parameters.h"
#include "dsp/NoteDivisions.h"

namespace ValueFormatting
{
namespace
{
    bool isOneOf (const juce::String& id, std::initializer_list<const char*> ids)
    {
        for (auto* candidate : ids)
            if (id == candidate)
                return true;

        return false;
    }

    juce::String milliseconds (float plain)
    {
        // 1500 gives 1.5s, 250 gives 250ms.
        if (plain >= 1000.0f)
            return juce::String (plain / 1000.0f, 1) + "s";

        return juce::String (juce::roundToInt (plain)) + "ms";
    }

    juce::String hertz (float plain)
    {
        if (plain < 10.0f)
            return juce::String (plain, 1) + "hz";

        return juce::String (juce::roundToInt (plain)) + "hz";
    }
} // namespace

juce::String formatValue (const juce::String& parameterId, float plain, float normalised, bool tempoSynced)
{
    using namespace ParamIDs;

    // Must come first: both ids appear again below with plain units, which apply when the tempo
    // sync is off.
    if (tempoSynced && isOneOf (parameterId, { dlTime, wbRate }))
        // The same row the delay and the wobble pick from the knob position.
        return noteDivisions[(size_t)::divisionIndex (normalised)].label;

    if (isOneOf (parameterId, { attack, decay, release, glide, dlTime, wbShape }))
        return milliseconds (plain);

    if (isOneOf (parameterId, { fdSpeed, wbRate }))
        return hertz (plain);

    if (parameterId == stDrive)
        return juce::String (juce::roundToInt (plain)) + "db";

    // Negative numbers bring their own minus, so a sign is added just for zero and above.
    if (parameterId == stTone)
        return (plain >= 0.0f ? "+" : "") + juce::String (juce::roundToInt (plain)) + "%";

    return juce::String (juce::roundToInt (plain)) + "%";
}

juce::String tuneReadout (float tuneSemitones)
{
    // Rounding to whole cents before splitting lets a carry reach the semitones: 1.999 becomes 200
    // cents and reads +2 st with no remainder.
    const auto cents = juce::roundToInt (100.0f * tuneSemitones);
    const auto semitones = cents / 100;
    // Division and remainder both truncate towards zero, so -125 cents splits into -1 and -25 and
    // reads -1 st -25 ct.
    const auto remainder = cents % 100;

    auto text = juce::String ("tune ") + (semitones >= 0 ? "+" : "") + juce::String (semitones) + " st";

    if (remainder != 0)
        text << " " << (remainder > 0 ? "+" : "") << juce::String (remainder) << " ct";

    return text;
}
} // namespace ValueFormatting
