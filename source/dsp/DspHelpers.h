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
                || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (newTarget), std::abs (oldTarget)))
                return;
        }
        else if (newTarget == oldTarget)
        {
            return;
        }

        smoothed.setTargetValue (newTarget);
    }

    /** Coefficient a of the one-pole low-pass y += (1 - a) (x - y) with its corner at hz. */
    inline float onePoleCoefficient (double hz, double sampleRate) noexcept
    {
        return (float) std::exp (-juce::MathConstants<double>::twoPi * hz / sampleRate);
    }

    /** Linearly interpolated read, delaySamples behind writeIndex, from a circular line. */
    inline float readDelayLine (const float* line, int size, int writeIndex, float delaySamples) noexcept
    {
        float position = (float) writeIndex - delaySamples;

        while (position < 0.0f)
            position += (float) size;

        while (position >= (float) size)
            position -= (float) size;

        const int index = juce::jmin (size - 1, (int) position);
        const float fraction = position - (float) index;
        const int next = index + 1 < size ? index + 1 : 0;

        return (1.0f - fraction) * line[index] + fraction * line[next];
    }
}
