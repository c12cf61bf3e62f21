#pragma once

#include "ControlsPainter.h"
#include "EditorArtwork.h"
#include "EditorScene.h"
#include "ImageDrawer.h"

/** Draws the editor's frame, in base coordinates, from the artwork and a scene.

    The frame's drawing order: background, logo, version label, panel, the controls whose
    look differs from the panel's (ControlsPainter), the meters, the overlays and the preset
    name. The caller sets up one scale transform with nearest-neighbour sampling, so zoomed
    pixels stay sharp. Message thread only.
*/
class EditorPainter
{
public:
    explicit EditorPainter (EditorArtwork&);

    /** The whole frame in its order; returns how far the preset name overflows its area. */
    float drawFrame (juce::Graphics&, const EditorScene&) const;

    // The frame's layers, for drawing it in parts.
    void drawBackground (juce::Graphics&) const;
    void drawLogo (juce::Graphics&, const EditorScene&) const;
    void drawVersionLabel (juce::Graphics&, const EditorScene&) const;
    void drawPanel (juce::Graphics&) const;
    void drawControls (juce::Graphics&, const EditorScene&) const;
    void drawMeters (juce::Graphics&, const EditorScene&) const;
    void drawOverlays (juce::Graphics&, const EditorScene&) const;

    /** The preset name, or for a moment after a tune step the tune readout; a text too wide
        for its area is drawn at the scene's scroll offset. Returns how far it overflows. */
    float drawPresetName (juce::Graphics&, const EditorScene&) const;

    /** Where the version label lies when the logo is hovered. */
    juce::Rectangle<float> versionLabelBox() const;

    /** Off: every image drawn straight, the reference picture the shortcuts must match. */
    void setUseShortcuts (bool on) noexcept { images.useShortcuts = on; }
    bool usesShortcuts() const noexcept { return images.useShortcuts; }

private:
    EditorArtwork& artwork;
    ImageDrawer images;
    ControlsPainter controls;

    void drawVeil (juce::Graphics&, const EditorScene&) const;
    void drawSaveIcon (juce::Graphics&, const EditorScene&) const;
    void drawDropFrame (juce::Graphics&, const EditorScene&) const;

    JUCE_DECLARE_NON_COPYABLE (EditorPainter)
};
