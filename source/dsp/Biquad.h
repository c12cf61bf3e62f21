#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace dsp
{
/** A second-order IIR filter on up to two channels that share one coefficient set.

    The arithmetic is that of juce::dsp::IIR::Filter (transposed direct form II, operation for
    operation), in Sample precision; the coefficients are designed and normalised in float as
    JUCE's float filter has them, whatever Sample is. Double precision is for filters whose
    poles sit so close to z = 1 that single-precision rounding of their states would come out
    as an audible-in-level wander below the audio band. What differs is the flush of tiny states: JUCE's filter zeroes
    states below 1e-8 at the end of every block, which makes its output depend on where the
    block boundaries fall (by up to about 1e-4 for poles as close to DC as the preamp's).
    This one zeroes them on the sample where they fall below 1e-8 with silence coming in, so
    a tail still ends in exact zeros and the block size changes nothing. Audio thread only.
*/
template <typename Sample>
class BasicStereoBiquad
{
public:
    struct Coefficients
    {
        Sample b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

        /** b0, b1, b2, a0, a1, a2 as juce::dsp::IIR::ArrayCoefficients makes them, normalised
            by a0 as juce::dsp::IIR::Coefficients does. */
        Coefficients& operator= (const std::array<float, 6>& values) noexcept
        {
            const float a0Inverse = values[3] != 0.0f ? 1.0f / values[3] : 0.0f;
            b0 = (Sample) (values[0] * a0Inverse);
            b1 = (Sample) (values[1] * a0Inverse);
            b2 = (Sample) (values[2] * a0Inverse);
            a1 = (Sample) (values[4] * a0Inverse);
            a2 = (Sample) (values[5] * a0Inverse);
            return *this;
        }
    };

    Coefficients coefficients;

    void reset() noexcept { state = {}; }

    /** One sample through one channel's memory (lv1, lv2); the caller keeps the memory
        (memory()) in locals for a block and may filter several things in one pass. */
    static Sample step (const Coefficients& k, Sample input, Sample& lv1, Sample& lv2) noexcept
    {
        const Sample output = (input * k.b0) + lv1;

        lv1 = (input * k.b1) - (output * k.a1) + lv2;
        lv2 = (input * k.b2) - (output * k.a2);

        if (input == 0 && std::abs (lv1) < flushBelow && std::abs (lv2) < flushBelow)
            lv1 = lv2 = 0;

        return output;
    }

    /** The two values of memory of each of the two channels. */
    std::array<std::array<Sample, 2>, 2>& memory() noexcept { return state; }

private:
    static constexpr Sample flushBelow = (Sample) 1.0e-8f;
    std::array<std::array<Sample, 2>, 2> state {};
};

using StereoBiquad = BasicStereoBiquad<float>;
using StereoBiquadDouble = BasicStereoBiquad<double>;
} // namespace dsp
