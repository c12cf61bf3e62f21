#pragma once

#include "EditorPainter.h"

#include <vector>

/** Paints the editor's frames, fast at every zoom, from pre-composed layers at device
    resolution.

    At 300 % zoom, scaling the 700 x 540 background and panel alone costs tens of milliseconds
    per frame, though they change only with the skin and the zoom, and most of what lies on
    top changes only when the user or the host moves something. So a frame is put together
    from two layers:

      backdrop     background and panel, redone with the skin or the zoom;
      still layer  the backdrop with every control and overlay on it, composed once the
                   values it shows have stayed the same for a frame (while they change, the
                   frame is drawn on the backdrop instead).

    A frame at rest copies the still layer and draws only what moves on its own: the logo
    corner (the logo and the version label lie between background and panel, so that corner
    is laid again in full order from stored pieces of both), the meters and the preset name.
    Nothing else overlaps those areas, so the picture is exactly the one drawing every layer
    gives: the layers hold the very pixels the scaled drawing produces (drawn the same way,
    over whole rows), which the tests compare pixel for pixel. Message thread only.
*/
class EditorLayers
{
public:
    explicit EditorLayers (EditorPainter&);

    /** Paints a frame into a window of the scene's scale; returns how far the preset name
        overflows its area. */
    float paint (juce::Graphics&, const EditorScene&);

    /** The background changed (a skin): the backdrop is composed again at the next frame. */
    void invalidateBackdrop() noexcept { backdropValid = false; }

private:
    EditorPainter& painter;

    // The corner pieces let the logo and the version label, which lie between background
    // and panel, be laid again in their place.
    juce::Image backdrop, stillLayer, cornerBackground, cornerPanel;
    juce::Rectangle<int> deviceCorner;
    float backdropScale = 0.0f;
    bool backdropValid = false;
    int backdropGeneration = 0;
    bool stillLayerValid = false;
    std::vector<float> stillLayerInputs, latestInputs;

    float paintComposed (juce::Graphics&, const EditorScene&);
    void composeBackdrop (juce::Rectangle<int> deviceArea, float scale);
    void composeStillLayer (const EditorScene&);
    void collectStillLayerInputs (std::vector<float>&, const EditorScene&) const;

    JUCE_DECLARE_NON_COPYABLE (EditorLayers)
};
