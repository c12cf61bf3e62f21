#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ostream>

/** Checks the properties of the panel bitmaps that the editor's pixel copying relies on:
    the panel is opaque exactly in its regions, the black keys can be told from the white ones
    by brightness, and the thumbs the editor copies are solid. Reports each failure to `log`. */
bool panelKeepsItsPromises (const juce::Image& base,
                            const juce::Image& design,
                            const juce::Image& pressed,
                            std::ostream& log);
