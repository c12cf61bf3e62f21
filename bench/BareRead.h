#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

/** The least any sample player must do, the floor the voice engine is measured against:
    sixteen read heads at the voices' steps (notes 36, 38, ... a source at 44.1 kHz an octave
    up) over a buffer the size of the engine's loop, stereo linear interpolation, wrapping at
    its end. */
struct BareRead
{
    static constexpr int numHeads = 16;

    BareRead (juce::AudioBuffer<float> loopSizedSample, double rate) : sample (std::move (loopSizedSample))
    {
        for (int v = 0; v < numHeads; ++v)
        {
            positions[(size_t) v] = 1000.0 * v;
            steps[(size_t) v] = std::exp2 ((36.0 + 2.0 * v - 60.0 + 12.0) / 12.0) * 44100.0 / rate;
        }
    }

    /** Adds numSamples frames of every head into work's first two channels. */
    void run (juce::AudioBuffer<float>& work, int numSamples)
    {
        const float* left = sample.getReadPointer (0);
        const float* right = sample.getReadPointer (1);
        float* outLeft = work.getWritePointer (0);
        float* outRight = work.getWritePointer (1);
        const auto end = (double) (sample.getNumSamples() - 1);

        for (int v = 0; v < numHeads; ++v)
        {
            double position = positions[(size_t) v];
            const double step = steps[(size_t) v];
            for (int i = 0; i < numSamples; ++i)
            {
                const auto j = (int) position;
                const auto f = (float) (position - (double) j);
                outLeft[i] += (1.0f - f) * left[j] + f * left[j + 1];
                outRight[i] += (1.0f - f) * right[j] + f * right[j + 1];
                position += step;
                if (position >= end)
                    position -= end;
            }
            positions[(size_t) v] = position;
        }
    }

    juce::AudioBuffer<float> sample;
    std::array<double, numHeads> positions {}, steps {};
};
