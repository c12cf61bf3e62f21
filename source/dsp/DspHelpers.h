#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

// Small pieces that several stages of the chain share.
namespace dsp
{
/** Every continuous control in the chain glides linearly. */
using LinearSmoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** Starts a glide only when the new target really differs from the old one.

    juce::SmoothedValue::setTargetValue restarts its ramp on any difference, however small;
    the stages ignore differences within a float's rounding (relative epsilon, or below the
    smallest normal number), so a value that comes back unchanged never re-arms a ramp.
*/
inline void setTarget (LinearSmoothed& smoothed, float newTarget) noexcept
{
    const float oldTarget = smoothed.getTargetValue();

    if (std::isfinite (newTarget) && std::isfinite (oldTarget))
    {
        const float difference = std::abs (newTarget - oldTarget);
        if (difference <= std::numeric_limits<float>::min()
            || difference
                   <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (newTarget), std::abs (oldTarget)))
            return;
    }
    else if (newTarget == oldTarget)
    {
        return;
    }

    smoothed.setTargetValue (newTarget);
}

/** tanh for floats, correctly rounded, at about half the cost of std::tanh (float).

    glibc's tanhf is the single largest cost of the chain. This goes through the double
    exponential instead; over every float it returns the double result rounded to float,
    which tanhf also does for 93 % of inputs and misses by one unit in the last place for the
    rest. NaN stays NaN, the infinities give +-1.
*/
inline float tanh (float x) noexcept
{
    const float magnitude = std::abs (x);

    if (magnitude < 0x1.0p-12f) // x^3 / 3 is below half a unit in the last place
        return x;

    if (magnitude > 9.5f) // within half a unit of 1
        return std::copysign (1.0f, x);

    const double e = std::exp (2.0 * (double) magnitude);
    return std::copysign ((float) ((e - 1.0) / (e + 1.0)), x);
}

/** The highest corner a filter may be designed with at a rate: 0.45 x the rate, safely
    below Nyquist. Corners fixed in hertz are limited to it, so a stage designed for 44.1 kHz
    and up still holds at 8 kHz (and is unchanged at 44.1 kHz and above, where every fixed
    corner of the chain lies below it). */
inline double highestCornerHz (double sampleRate) noexcept { return 0.45 * sampleRate; }

inline double cornerBelowNyquist (double hz, double sampleRate) noexcept
{
    return juce::jmin (hz, highestCornerHz (sampleRate));
}

/** The step k of the one-pole smoother y += k (x - y) that covers 1 - 1/e of the way to its
    target in timeConstantSeconds: 1 - exp (-1 / (T fs)). The one formula for every envelope
    follower, glide and gain smoother in the instrument. */
inline double smoothingCoefficient (double timeConstantSeconds, double sampleRate) noexcept
{
    return 1.0 - std::exp (-1.0 / (timeConstantSeconds * sampleRate));
}

/** Coefficient a of the one-pole low-pass y += (1 - a) (x - y) with its corner at hz
    (limited below Nyquist). */
inline float onePoleCoefficient (double hz, double sampleRate) noexcept
{
    return (float) std::exp (-juce::MathConstants<double>::twoPi * cornerBelowNyquist (hz, sampleRate) / sampleRate);
}

/** Where a linearly interpolated read delaySamples behind writeIndex falls in a circular line
    of size samples: the sample, the one after it (wrapped) and the weight of the second. Lines
    of the same size read at the same delay share it. */
struct DelayReadPosition
{
    int index = 0, next = 0;
    float fraction = 0.0f;

    DelayReadPosition (int size, int writeIndex, float delaySamples) noexcept
    {
        float position = (float) writeIndex - delaySamples;

        while (position < 0.0f)
            position += (float) size;

        while (position >= (float) size)
            position -= (float) size;

        index = juce::jmin (size - 1, (int) position);
        fraction = position - (float) index;
        next = index + 1 < size ? index + 1 : 0;
    }

    float read (const float* line) const noexcept { return (1.0f - fraction) * line[index] + fraction * line[next]; }
};

/** Linearly interpolated read, delaySamples behind writeIndex, from a circular line. */
inline float readDelayLine (const float* line, int size, int writeIndex, float delaySamples) noexcept
{
    return DelayReadPosition (size, writeIndex, delaySamples).read (line);
}

} // namespace dsp
