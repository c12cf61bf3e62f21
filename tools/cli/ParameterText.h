#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/*  Parameters set from a command line in the words a host shows: a parameter is named by its
    host name ("Delay Time", any letter case) or its ID ("dlTime"), and its value is a text the
    way the host displays it ("250 ms", "250ms", "on"), read by the parameter's own
    parsing (ValueFormatting::parseValue).
*/
namespace parametertext
{
/** The parameter whose host name (ignoring case) or ID is name; nullptr when none is. */
juce::RangedAudioParameter* find (juce::AudioProcessor& processor, const juce::String& name);

/** Reads text as a value of the parameter: a number optionally followed by a unit that
    the parameter's own texts use, or for a switch on/off, yes/no, true/false, 1/0. Fails
    with a message naming what was expected, and for a value outside the parameter's range
    with the range in the units hosts show. */
juce::Result parse (juce::RangedAudioParameter& parameter, const juce::String& text, float& normalisedValue);

/** Applies "NAME=VALUE" to the processor as a host's automation would. */
juce::Result apply (juce::AudioProcessor& processor, const juce::String& assignment);

/** The parameter's current value as the host shows it, with its unit. */
juce::String currentText (const juce::RangedAudioParameter& parameter);
} // namespace parametertext
