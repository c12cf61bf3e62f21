#pragma once

#include "StageShape.h"
#include "Biquad.h"

/** The always-on output preamp. One knob drives a two-band saturator (split at 250 Hz; an
    asymmetric low band, a symmetric high band) and sets the output level at the same time, so
    it mostly changes the colour; at 0 the instrument is silent. Gentle shelves at 70 Hz and
    12 kHz come first (the 12 kHz one only at rates that carry 12 kHz, above 26.7 kHz), an 8 Hz
    high-pass removes the DC the asymmetric low band makes.
    Audio thread only; works on channels 0 and 1.

    process() takes the knob as the `master` parameter holds it: 0..100, default 35.
    The two gains glide over 30 ms; prepare() seeds them and the shelves for the default 35. */
class Preamp
{
public:
    /** The knob as it stands for a block. */
    struct Settings
    {
        float masterPercent = 35.0f;
    };

    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the three filters and the split states. The chain never puts this stage to sleep,
        so it only needs this through prepare(). */
    void reset() noexcept;

    /** The chain never puts this stage to sleep; there is nothing to do. */
    void sleep() noexcept {}

    /** Reads the knob once for the block and processes work in place over numSamples.
        The shelves and the DC blocker are rebuilt only when the knob moved by more than 0.1. */
    void process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept;

    /** Gain into the saturators for p = master / 100. */
    static float preGainFor (float p) noexcept;

    /** Gain after the saturators for p = master / 100; 0 at p = 0. */
    static float postGainFor (float p) noexcept;

    static constexpr float defaultPosition = 0.35f;
    static constexpr float lowShelfHz = 70.0f, highShelfHz = 12000.0f, dcBlockerHz = 8.0f, splitFrequencyHz = 250.0f;
    static constexpr float filterUpdateThreshold = 0.001f;
    static constexpr float roundingAllowance = 1.0e-6f;
    static constexpr double rampSeconds = 0.03; // double: floor (0.03 x rate) must not lose a step

    /** How many times the filters have been rebuilt since construction (for tests). */
    int filterUpdateCount() const noexcept { return filterUpdates; }

private:
    using Filter = dsp::StereoBiquad;
    // The 70 Hz shelf and the 8 Hz high-pass keep their states in double: in float their
    // rounding, recirculated through poles this close to z = 1, is a low-frequency wander of up
    // to about 1e-3 that any one-ulp difference upstream sets off anew.
    using LowFilter = dsp::StereoBiquadDouble;
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void updateFilters (float p) noexcept;

    template <size_t numChannels>
    void processChannels (float* const* channels, int numSamples) noexcept;

    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    LowFilter lowShelf;
    Filter highShelf;
    LowFilter dcBlocker;
    Smoothed preGain, postGain;
    float splitState[2] = { 0.0f, 0.0f };
    float splitCoefficient = 0.0f;
    float lastMaster = defaultPosition;
    int filterUpdates = 0;
};

static_assert (dsp::isStage<Preamp>);
