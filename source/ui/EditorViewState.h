#pragma once

/** What the editor shows beyond the parameters: which control the mouse is on or holds, and
    the displays that move on the editor's timer (meters, logo, preset-name scroll, tune
    readout). The input code writes the interaction half, the timer the animation half, and
    the painting reads both. Message thread only.
*/
struct EditorViewState
{
    // Interaction: control codes (EditorLayout::Control), slider rows, handles 0..3, push
    // button numbers 0..4 and MIDI notes; -1 for none.
    int hoverControl = -1;
    int dragSlider = -1;
    int dragHandle = -1;
    int pressedButton = -1;
    int activeKey = -1;
    bool dragHover = false; // files are dragged over the window

    // Animation.
    float meterLeft = 0.0f, meterRight = 0.0f;
    float nameScrollMax = 0.0f; // how far the preset name overflows its area, set by painting
    float nameScrollOffset = 0.0f;
    int nameScrollDirection = 1;
    int nameScrollPause = 30;
    int tuneDisplayTicks = 0;
    int animationTicks = 0;

    /** One timer tick: meters fall towards the new peaks, the counters run, the name scrolls. */
    void advance (float peakLeft, float peakRight) noexcept;

    /** The name starts again at its beginning, after a pause. */
    void resetNameScroll() noexcept;

    /** The name display shows the tune for about 1.5 s. */
    void showTuneReadout() noexcept { tuneDisplayTicks = 45; }
};
