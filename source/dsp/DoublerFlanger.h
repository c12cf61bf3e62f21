#pragma once

#include "StageShape.h"
#include "DspHelpers.h"

#include <vector>

/** First stage: a short modulated delay per channel with a darkened, softly saturated feedback
    path, mixed with the dry signal. Doubler mode sweeps 10..60 ms, flanger mode 0.3..8 ms. Both
    channels share one delay time, so any width comes from the input.

    Settings arrive in the units the knobs hold (percent, hertz) with every block; manual,
    width, regen and mix glide over 50 ms. Audio thread only.
*/
class DoublerFlanger
{
public:
    /** The knobs as they stand for a block; the defaults are the knobs' own. */
    struct Settings
    {
        float manualPercent = 35.0f;
        float widthPercent = 50.0f;
        float speedHz = 0.4f;
        float regenPercent = 40.0f; // clamped to 95
        float mixPercent = 50.0f;
        bool doublerMode = true; // false: flanger
    };

    DoublerFlanger() = default;

    /** Sizes the lines (90 ms plus 8 samples), clears them and seeds the glides with the
        knobs' defaults. Allocates. */
    void prepare (double newSampleRate, int maximumBlockSize);

    /** Clears both lines and the tone filters; the LFO and the glides keep their values. */
    void reset() noexcept;

    /** Nothing to do asleep: reset clears the lines before the stage is heard again. */
    void sleep() noexcept {}

    /** Takes the block's settings, then processes channels 0 and 1 of work in place. */
    void process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept;

    int getLineSize() const noexcept { return lineSize; }
    const std::vector<float>& getLine (int channel) const noexcept { return lines[(size_t) channel]; }

private:
    void applySettings (const Settings& settings) noexcept;
    inline void render (juce::AudioBuffer<float>& work, int numSamples) noexcept;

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

static_assert (dsp::isStage<DoublerFlanger>);
