#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "StageShape.h"

/** The last stage of every block: a peak limiter toward 0.98 with a tanh soft knee above 0.9.
    Audio thread only; prepare() sets the 1.5 ms attack and 100 ms release for the rate. */
struct OutputLimiter
{
    /** The limiter has nothing to set. */
    struct Settings
    {
    };

    static constexpr float ceiling = 0.98f;
    static constexpr float kneeStart = 0.9f;
    static constexpr float kneeWidth = ceiling - kneeStart; // in single precision on purpose

    void prepare (double sampleRate, int maximumBlockSize) noexcept;

    /** Lets the gain back to 1 at once. */
    void reset() noexcept { limiterGain = 1.0f; }

    /** The limiter is never put to sleep; there is nothing to do. */
    void sleep() noexcept {}

    /** Limits channels 0 and 1 of the buffer in place over numSamples. */
    void process (juce::AudioBuffer<float>& stereo, int numSamples, const Settings& settings) noexcept;

    float limiterGain = 1.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;

private:
    /** One step of the gain toward target: attack when falling, release when rising. */
    float nextGain (float gain, float target) const noexcept;
};

static_assert (dsp::isStage<OutputLimiter>);
