#pragma once

#include "DspHelpers.h"

#include <vector>

/** First stage: a short modulated delay per channel with a darkened, softly saturated feedback
    path, mixed with the dry signal. Doubler mode sweeps 10..60 ms, flanger mode 0.3..8 ms. Both
    channels share one delay time, so any width comes from the input.

    Parameters arrive in the units the knobs hold (percent, hertz) once per block through
    setParameters; manual, width, regen and mix glide over 50 ms. Audio thread only.
*/
class DoublerFlanger
{
public:
    DoublerFlanger() = default;

    /** Sizes the lines (90 ms plus 8 samples), clears them and seeds the glides with the
        knobs' defaults. Allocates. */
    void prepare (double newSampleRate);

    /** Clears both lines and the tone filters; the LFO and the glides keep their values. */
    void reset() noexcept;

    void setParameters (float manualPercent, float widthPercent, float speedHz, float regenPercent, float mixPercent, bool doublerModeOn) noexcept;

    /** Processes channels 0 and 1 of work in place. */
    void process (juce::AudioBuffer<float>& work, int numSamples) noexcept;

    int getLineSize() const noexcept { return lineSize; }
    const std::vector<float>& getLine (int channel) const noexcept { return lines[(size_t) channel]; }

private:
    double sampleRate = 48000.0;
    std::vector<float> lines[2];
    int lineSize = 0;
    int writeIndex = 0;
    float toneState[2] {};

    dsp::LinearSmoothed manual, sweepWidth, regen, mix;
    float lfoPhase = 0.0f;
    float speedHz = 0.4f;
    bool doublerMode = true;
};
