#pragma once

#include <juce_dsp/juce_dsp.h>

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
        the compiler from holding it in registers; this holds the state of one channel and is
        meant to be copied into locals for a block. The operations and their order are JUCE's.
    */
    struct CrossoverSection
    {
        float s1 = 0.0f;
        float s2 = 0.0f;

        struct Outputs
        {
            float high;
            float band;
            float low;
        };

        Outputs process (float input, const CrossoverCoefficients& k) noexcept
        {
            const float yH = (input - (k.r2 + k.g) * s1 - s2) * k.h;

            const float yB = k.g * yH + s1;
            s1 = k.g * yH + yB;

            const float yL = k.g * yB + s2;
            s2 = k.g * yB + yL;

            return { yH, yB, yL };
        }

        static float allPass (const Outputs& y, const CrossoverCoefficients& k) noexcept
        {
            return y.low - k.r2 * y.band + y.high;
        }

        /** What JUCE does to every state at the end of each processed block. */
        void snapToZero() noexcept
        {
            juce::dsp::util::snapToZero (s1);
            juce::dsp::util::snapToZero (s2);
        }

        void reset() noexcept
        {
            s1 = 0.0f;
            s2 = 0.0f;
        }
    };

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

            for (int i = 0; i < numSamples; ++i)
            {
                const auto y = a.process (input[i], k);

                if (type == Type::allpass)
                    output[i] = CrossoverSection::allPass (y, k);
                else if (type == Type::lowpass)
                    output[i] = b.process (y.low, k).low;
                else
                    output[i] = b.process (y.high, k).high;
            }

            first = a;
            second = b;
            first.snapToZero();
            second.snapToZero();
        }

    private:
        Type type = Type::lowpass;
        CrossoverCoefficients k;
        CrossoverSection first, second;
    };
}
