#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The value texts of the parameters: what the editor prints under its sliders, what hosts
    show in their parameter lists and automation lanes, and what they parse back when a value
    is typed in. One set of functions for all of them, so the editor and the hosts agree.

    Pure functions of the values they are given; safe on any thread.
*/
namespace ValueFormatting
{
/** The value text of a parameter as the panel prints it, with its unit: "240ms", "1.5s",
    "0.4hz", "6db", "+0%", "60%", "+7.25st", "On". plain is the parameter's value in its own
    units, normalised its 0..1 position; tempoSynced tells whether the delay's or the wobble's
    SYNC switch is on (only dlTime and wbRate look at it, and then print the note division
    their knob picks). */
juce::String formatValue (const juce::String& parameterId, float plain, float normalised, bool tempoSynced);

/** The same text as hosts and the command line show it: the unit spelt as people write it
    ("0.4Hz", "6dB"), and carried by the text alone (the parameters have no unit label). */
juce::String hostText (const juce::String& parameterId, float plain, float normalised, bool tempoSynced);

/** The plain value a text stands for, or nothing when it is not a value of this parameter.

    Reads everything formatValue prints, ignoring case and spaces, with or without the unit; a
    bare number is in the parameter's own unit (see unitLabel), seconds may be typed as "1.5s".
    dlTime and wbRate also read a note division ("1/8T") as the value whose knob position picks
    it; switches read on/off, true/false, yes/no and numbers. The result is not clamped. */
std::optional<float> parseValue (const juce::String& parameterId, const juce::String& text);

/** The unit a bare number typed for the parameter is read in: "ms", "%", "Hz", "dB" or
    "st"; empty for switches and unknown IDs. */
juce::String unitLabel (const juce::String& parameterId);

/** The preset-name display's tune readout, e.g. "tune +12 st" or "tune -3 st -50 ct". */
juce::String tuneReadout (float tuneSemitones);
} // namespace ValueFormatting
