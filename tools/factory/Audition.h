#pragma once

#include <juce_core/juce_core.h>

namespace factory
{
/** Renders every preset below root playing a short phrase (a sixteenth-note line for mono
    sounds, an arpeggio and a held chord for the rest) into one 24-bit WAV per preset in
    folder, for listening to the library without a host. Returns false when a file could
    not be written. */
bool renderAuditions (const juce::File& root, const juce::File& folder);
} // namespace factory
