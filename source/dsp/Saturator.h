#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "StageShape.h"

/** The saturation stage: a level-compensated, slightly asymmetric tanh shaper, a tilt tone
    control pivoting at 800 Hz and a dry/wet mix. Audio thread only.

    process() takes the plain values as the knobs hold them (see Settings). The four smoothed values glide over 20 ms;
   prepare() seeds them with the parameter defaults (6 dB, tone 0, mix 100 %), so a fresh stage glides from there to the
   current settings. */
class Saturator
{
public:
    /** The knobs as they stand for a block; the defaults are the knobs' own. */
    struct Settings
    {
        float driveDb = 6.0f; // input gain, 0..24 dB (the make-up gain follows at -0.64 dB per dB)
        float tonePercent = 0.0f; // -100 (dark) .. +100 (bright)
        float mixPercent = 100.0f; // 0 (dry) .. 100 (fully saturated)
    };

    void prepare (double newSampleRate, int maximumBlockSize);

    /** Clears both tone-filter states; called when the stage wakes from sleep. */
    void reset() noexcept;

    /** Nothing to do asleep: reset clears the tone filter before the stage is heard again. */
    void sleep() noexcept {}

    /** Reads the values once for the block, then processes every channel of work in place over
        numSamples (channels above 1 share the second tone state). */
    void process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept;

    static constexpr double rampSeconds = 0.02; // double: floor (0.02 x rate) must not lose a step
    static constexpr float shapeOffset = 0.093f; // inside the tanh: the asymmetry
    static constexpr float slopeCorrection = 1.0087f; // 1 / tanh' (-0.093)
    static constexpr float makeupDbPerDriveDb = -0.64f;
    static constexpr float tiltAmount = 0.7f;
    static constexpr double pivotHz = 800.0;
    static constexpr float defaultDriveDb = 6.0f;

    /** What the shaper gives for silence (about -0.09273), taken back so that silence stays
        exactly silent: by the same tanh as the samples (dsp::fastTanh). */
    static float silenceOffset() noexcept;

private:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void
        processStereo (float* left, float* right, int numSamples, bool ramping, float smoothing, float offset) noexcept;
    inline void
        renderStereo (float* left, float* right, int numSamples, bool ramping, float smoothing, float offset) noexcept;

    double sampleRate = 44100.0;
    float toneState[2] = { 0.0f, 0.0f };
    Smoothed driveGain, makeupGain, tone, mix;
};

static_assert (dsp::isStage<Saturator>);
