#pragma once

#include "ArtworkDrawing.h"

/** Which look each control takes in one rendering of the panel. The editor's three panel
    bitmaps and the small state bitmaps are all renderings of this one panel, so a control's
    rectangle shows the same piece of artwork in each of them. */
struct PanelLook
{
    bool thumbs = false; // slider thumbs, and the spare thumbs the editor copies from
    bool polyOn = false, doubleOn = false, monoOn = false, flangeOn = false;
    bool lampsOn = false, syncOn = false, velocityOn = false, fxOn = false;
    bool buttonsPressed = false; // PRESETS and the preset arrows held down
    bool tuneDown = false; // both tune buttons held down
    bool keysPressed = false; // every key of the keyboard held down
};

/** The 700 x 540 panel with alpha: transparent outside the panel regions. */
juce::Image renderPanel (const PanelLook& look, const Art::Fonts& fonts);

/** The looks of the three panel bitmaps. */
PanelLook normalLook();
PanelLook alternativeLook();
PanelLook pressedLook();
