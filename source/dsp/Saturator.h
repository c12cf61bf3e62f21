#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The saturation stage: a level-compensated, slightly asymmetric tanh shaper, a tilt tone
    control pivoting at 800 Hz and a dry/wet mix. Audio thread only.

    process() takes the plain parameter values as the parameters hold them:
      driveDb      stDrive, input gain in dB, 0..24 (the make-up gain follows at -0.64 dB per dB)
      tonePercent  stTone, -100 (dark) .. +100 (bright)
      mixPercent   stMix, 0 (dry) .. 100 (fully saturated)
    The four smoothed values glide over 20 ms; prepare() seeds them with the parameter defaults
    (6 dB, tone 0, mix 100 %), so a fresh stage glides from there to the current settings. */
class Saturator
{
public:
    void prepare (double newSampleRate);

    /** Clears both tone-filter states; called when the stage wakes from sleep. */
    void reset() noexcept;

    /** Reads the values once for the block, then processes every channel of work in place over
        numSamples (channels above 1 share the second tone state). */
    void process (juce::AudioBuffer<float>& work, int numSamples, float driveDb, float tonePercent, float mixPercent) noexcept;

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

    double sampleRate = 44100.0;
    float toneState[2] = { 0.0f, 0.0f };
    Smoothed driveGain, makeupGain, tone, mix;
};
