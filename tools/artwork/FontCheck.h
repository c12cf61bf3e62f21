#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ostream>

/** Draws every printable character of the two compiled-in TrueType fonts with JUCE at the
    point heights the editor uses and checks that each comes out exactly as its glyph table
    says, pixel for pixel and advance for advance. Reports each mismatch to `log`. */
bool fontsMatchTables (const juce::File& resourceFolder, const juce::File& tableFolder, std::ostream& log);
