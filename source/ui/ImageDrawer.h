#pragma once

#include <juce_graphics/juce_graphics.h>

/** Lays pictures onto the frame at base positions, lightened for the hover look when asked.
    An invalid picture draws nothing. */
class ImageDrawer
{
public:
    void drawImageAt (juce::Graphics&, const juce::Image&, juce::Point<int> topLeft, bool lighten) const;

    /** An area of a panel-sized picture, at the same place on the frame. */
    void drawRegion (juce::Graphics&, const juce::Image&, juce::Rectangle<int> area, bool lighten) const;

    /** Off: every picture drawn straight, the reference the shortcuts must match. */
    bool useShortcuts = true;
};
