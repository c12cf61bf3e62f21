#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/*  What a host state or a preset file says is outside input: every value read from one goes
    through these before the instrument uses it. Message thread (or the host's state thread);
    no state of their own.
*/
namespace statechecks
{
/** A stored number read the way JUCE reads its text ("0.5", " 12", "+3e2", trailing text
    ignored, no number at all is 0), without JUCE's parser, whose exponent arithmetic
    overflows on "1e39474121099". NaN for infinities, NaNs and numbers beyond a double. */
double readNumber (const juce::var& stored);

/** A parameter's plain value from what a state or preset stored: non-finite values give the
    parameter's default, others are clamped into its range and snapped to a legal value. */
float parameterValue (const juce::RangedAudioParameter& parameter, const juce::var& stored);

/** Rewrites the value of every child of tree that names one of the parameters (whatever its
    element name: that is how the parameter tree matches them) as parameterValue, so that
    nothing downstream reads the stored text. */
void sanitiseParameterValues (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& parameters);

/** The tree's text attribute when it is there and at most maxLength characters long;
    fallback otherwise. */
juce::String boundedText (const juce::ValueTree& tree,
                          const juce::Identifier& key,
                          int maxLength,
                          const juce::String& fallback = {});

/** A skin name that stays a file name inside a skins folder (no path separators); others
    come back empty, the built-in look. */
juce::String plainSkinName (const juce::String& name);

/** A restored preset file path: an absolute path to a ".ktwx" file, or empty (no preset file),
    since saving writes over it without asking. */
juce::String presetFilePath (const juce::String& path);

/** JUCE's base-64 text ("size.characters"), decoded only when the size is a plain decimal
    number that the characters can carry and that is at most maxBytes. */
bool decodeBase64 (const juce::String& text, juce::MemoryBlock& out, size_t maxBytes);
} // namespace statechecks
