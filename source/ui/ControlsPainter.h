#pragma once

#include "EditorArtwork.h"
#include "EditorScene.h"
#include "ImageDrawer.h"

/** Draws the controls whose look differs from the panel's: slider thumbs and value texts,
    switches, push buttons, the envelope display with the tuner, and the on-screen keyboard
    (held keys from the mouse or MIDI input, the hovered key lightened). In base coordinates.
    Message thread only.
*/
class ControlsPainter
{
public:
    ControlsPainter (EditorArtwork&, const ImageDrawer&);

    void draw (juce::Graphics&, const EditorScene&) const;

private:
    EditorArtwork& artwork;
    const ImageDrawer& images;

    void drawSliders (juce::Graphics&, const EditorScene&) const;
    void drawSwitches (juce::Graphics&, const EditorScene&) const;
    void drawPushButtons (juce::Graphics&, const EditorScene&) const;
    void drawEnvelopeDisplay (juce::Graphics&, const EditorScene&) const;
    void drawKeyboard (juce::Graphics&, const EditorScene&) const;

    JUCE_DECLARE_NON_COPYABLE (ControlsPainter)
};
