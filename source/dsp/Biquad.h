#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace dsp
{
/** A second-order IIR filter on up to two channels that share one coefficient set.

    The arithmetic is that of juce::dsp::IIR::Filter<float> (transposed direct form II,
    operation for operation). What differs is the flush of tiny states: JUCE's filter zeroes
    states below 1e-8 at the end of every block, which makes its output depend on where the
    block boundaries fall (by up to about 1e-4 for poles as close to DC as the preamp's).
    This one zeroes them on the sample where they fall below 1e-8 with silence coming in, so
    a tail still ends in exact zeros and the block size changes nothing. Audio thread only.
*/
class StereoBiquad
{
public:
    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

        /** b0, b1, b2, a0, a1, a2 as juce::dsp::IIR::ArrayCoefficients makes them, normalised
            by a0 as juce::dsp::IIR::Coefficients does. */
        Coefficients& operator= (const std::array<float, 6>& values) noexcept
        {
            const float a0Inverse = values[3] != 0.0f ? 1.0f / values[3] : 0.0f;
            b0 = values[0] * a0Inverse;
            b1 = values[1] * a0Inverse;
            b2 = values[2] * a0Inverse;
            a1 = values[4] * a0Inverse;
            a2 = values[5] * a0Inverse;
            return *this;
        }
    };

    Coefficients coefficients;

    void reset() noexcept { state = {}; }

    /** Filters channels 0 and 1 (or only 0) of the block in place. */
    void process (juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto k = coefficients;
        const auto numChannels = juce::jmin<size_t> (block.getNumChannels(), state.size());
        const auto numSamples = block.getNumSamples();

        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = block.getChannelPointer (channel);
            float lv1 = state[channel][0], lv2 = state[channel][1];

            for (size_t i = 0; i < numSamples; ++i)
                samples[i] = step (k, samples[i], lv1, lv2);

            state[channel] = { lv1, lv2 };
        }
    }

    /** One sample through one channel's memory (lv1, lv2), as process runs it: for a caller
        that filters several things in one pass and keeps the memory (memory()) in locals. */
    static float step (const Coefficients& k, float input, float& lv1, float& lv2) noexcept
    {
        const float output = (input * k.b0) + lv1;

        lv1 = (input * k.b1) - (output * k.a1) + lv2;
        lv2 = (input * k.b2) - (output * k.a2);

        if (input == 0.0f && std::abs (lv1) < flushBelow && std::abs (lv2) < flushBelow)
            lv1 = lv2 = 0.0f;

        return output;
    }

    /** The two values of memory of each of the two channels. */
    std::array<std::array<float, 2>, 2>& memory() noexcept { return state; }

private:
    static constexpr float flushBelow = 1.0e-8f;
    std::array<std::array<float, 2>, 2> state {};
};
} // namespace dsp
