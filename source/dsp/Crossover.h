#pragma once

#include <juce_dsp/juce_dsp.h>

#include "VectorMath.h"

#include <cmath>

namespace dsp
{
/** Coefficients of one Linkwitz-Riley crossover: the very formulas, and the very mix of float
    and double, of juce::dsp::LinkwitzRileyFilter<float>, so that filtering through these
    gives JUCE's results bit for bit. */
struct CrossoverCoefficients
{
    float g = 0.0f;
    float r2 = 0.0f;
    float h = 0.0f;

    static CrossoverCoefficients make (double sampleRate, float cutoffHz) noexcept
    {
        CrossoverCoefficients k;
        k.g = (float) std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate);
        k.r2 = (float) std::sqrt (2.0);
        k.h = (float) (1.0 / (1.0 + k.r2 * k.g + k.g * k.g));
        return k;
    }
};

/** One two-pole TPT section, the building block of a crossover; a Linkwitz-Riley low- or
    high-pass is two of them in series, the all-pass one.

    JUCE's filter keeps its state in vectors indexed by channel on every sample, which keeps
    the compiler from holding it in registers; this holds the state of one channel (float)
    or of several side by side (a vector of floats, one channel per lane: the same IEEE
    operations lane by lane) and is meant to be copied into locals for a block. The
    operations and their order are JUCE's.
*/
template <typename Value>
struct BasicCrossoverSection
{
    Value s1 {};
    Value s2 {};

    struct Outputs
    {
        Value high;
        Value band;
        Value low;
    };

    /** The coefficients as Values (a float, or the float in every lane). */
    struct Coefficients
    {
        Value g, r2, h;

        Coefficients() = default;
        Coefficients (const CrossoverCoefficients& k) noexcept
            : g (broadcast (k.g)), r2 (broadcast (k.r2)), h (broadcast (k.h))
        {
        }
    };

    static Value broadcast (float x) noexcept { return Value {} + x; }

    Outputs process (Value input, const Coefficients& k) noexcept
    {
        Outputs y;
        processInto (input, k, y);
        return y;
    }

    /** process with nothing passed by value: for vectors wider than the baseline instruction
        set's, which only functions built for them may pass by value. */
    void processInto (const Value& input, const Coefficients& k, Outputs& y) noexcept
    {
        const Value yH = (input - (k.r2 + k.g) * s1 - s2) * k.h;

        const Value yB = k.g * yH + s1;
        s1 = k.g * yH + yB;

        const Value yL = k.g * yB + s2;
        s2 = k.g * yB + yL;

        y = { yH, yB, yL };
    }

    static Value allPass (const Outputs& y, const Coefficients& k) noexcept { return y.low - k.r2 * y.band + y.high; }

    void reset() noexcept
    {
        s1 = Value {};
        s2 = Value {};
    }
};

using CrossoverSection = BasicCrossoverSection<float>;

/** What JUCE does to every state at the end of each processed block. */
inline void snapToZero (CrossoverSection& section) noexcept
{
    juce::dsp::util::snapToZero (section.s1);
    juce::dsp::util::snapToZero (section.s2);
}

/** One channel of a juce::dsp::LinkwitzRileyFilter<float>, block by block, with the same
    results. Smash fuses its five crossovers into one pass instead; this is the plain form,
    kept for checking the arithmetic against JUCE's class. */
class Crossover
{
public:
    using Type = juce::dsp::LinkwitzRileyFilterType;

    void setup (Type newType, double sampleRate, float cutoffHz) noexcept
    {
        type = newType;
        k = CrossoverCoefficients::make (sampleRate, cutoffHz);
    }

    void reset() noexcept
    {
        first.reset();
        second.reset();
    }

    /** Filters numSamples from input to output (which may be the same). */
    void process (const float* input, float* output, int numSamples) noexcept
    {
        auto a = first;
        auto b = second;
        const CrossoverSection::Coefficients c (k);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto y = a.process (input[i], c);

            if (type == Type::allpass)
                output[i] = CrossoverSection::allPass (y, c);
            else if (type == Type::lowpass)
                output[i] = b.process (y.low, c).low;
            else
                output[i] = b.process (y.high, c).high;
        }

        first = a;
        second = b;
        snapToZero (first);
        snapToZero (second);
    }

private:
    Type type = Type::lowpass;
    CrossoverCoefficients k;
    CrossoverSection first, second;
};
} // namespace dsp
