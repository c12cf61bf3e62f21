#pragma once

#include <juce_core/juce_core.h>

/** The short texts the editor prints under its sliders and in the preset-name display.

    Pure functions of the values they are given, so the editor and the tests agree on them.
*/
namespace ValueFormatting
{
/** The value text of a slider. plain is the parameter's value in its own units,
    normalised its 0..1 position; tempoSynced tells whether the delay's or the wobble's
    SYNC switch is on (only dlTime and wbRate look at it). */
juce::String formatValue (const juce::String& parameterId, float plain, float normalised, bool tempoSynced);

/** The preset-name display's tune readout, e.g. "tune +12 st" or "tune -3 st -50 ct". */
juce::String tuneReadout (float tuneSemitones);
} // namespace ValueFormatting
