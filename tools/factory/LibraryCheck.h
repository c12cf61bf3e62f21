#pragma once

#include <juce_core/juce_core.h>

namespace factory
{
/** Checks a generated (or installed) factory root: every preset below "Factory Presets" has
    a manifest entry and every entry a preset; each one loads into a fresh instrument with
    its embedded sample, plays its note finite and audible without sitting on the output
    limiter, and sounds within 10 cents of the intended frequency. The pitch is measured
    with the effect section ("All FX") off, because the wobble and the doubler/flanger move
    the pitch on purpose; the cutoff filter and the preamp stay in. Finally a fresh
    instrument pointed at this root must start on "Bass - 303 Squenk".
    Prints one line per preset; returns the number of failures. Message thread; the user
    content root must already point away from the real documents folder. */
int checkFactoryLibrary (const juce::File& root);
} // namespace factory
