#pragma once

#include "dsp/BandLimitedRead.h"
#include "dsp/WideLanes.h"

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
            steps[(size_t) v] = stepOf (v, rate);
        }
    }

    /** Head v's step: note 36 + 2v of a source at 44.1 kHz an octave up, played at rate. */
    static double stepOf (int v, double rate)
    {
        return std::exp2 ((36.0 + 2.0 * v - 60.0 + 12.0) / 12.0) * 44100.0 / rate;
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

/** The least the High read must do, at the same steps over the same kind of sample: each head's
    band-limited reads in runs (no envelope, gain, crossfade or end), added into the bus at twice
    the output rate, and the bus's one low-pass down to the output rate. */
struct BareHighRead
{
    static constexpr int numHeads = BareRead::numHeads;

    BareHighRead (juce::AudioBuffer<float> noiseSample, double rate) : sample (std::move (noiseSample))
    {
        const bool built = copies.build (sample, {}, 0, 0);
        jassert (built);
        juce::ignoreUnused (built);
        for (int v = 0; v < numHeads; ++v)
        {
            steps[(size_t) v] = BareRead::stepOf (v, rate);
            setups[(size_t) v] = copies.setupFor (steps[(size_t) v]);
            positions[(size_t) v] = start + 1000.0 * v;
        }
    }

    /** Adds numSamples frames of every head into work's first two channels. */
    void run (juce::AudioBuffer<float>& work, int numSamples)
    {
        constexpr int frames = dsp::TwiceRateBus::maximumFrames;
        const double end = (double) sample.getNumSamples() - start;
        for (int from = 0; from < numSamples; from += frames)
        {
            const int n = juce::jmin (frames, numSamples - from);
            bus.clear (n);
            for (int v = 0; v < numHeads; ++v)
            {
                const auto& setup = setups[(size_t) v];
                const int perSample = setup.readsPerSample;
                double& position = positions[(size_t) v];
                for (int j = 0; j < perSample * n;)
                {
                    if (position >= end)
                        position = start;
                    const dsp::BandLimitedSample::Run reads {
                        steps[(size_t) v] / perSample, end, false, perSample * n - j, left + j, right + j
                    };
                    j += copies.readRunWide (setup, position, reads);
                }
                float* toLeft = bus.left();
                float* toRight = bus.right();
                if (perSample == 1)
                    for (int f = 0; f < n; ++f)
                    {
                        toLeft[2 * f] += left[f];
                        toRight[2 * f] += right[f];
                    }
                else
                    for (int k = 0; k < 2 * n; ++k)
                    {
                        toLeft[k] += left[k];
                        toRight[k] += right[k];
                    }
            }
            bus.addTo (work.getWritePointer (0, from), work.getWritePointer (1, from), n, true, dsp::wideLanes());
        }
    }

    static constexpr double start = 64.0; // clear of the copies' ends, where reads take the slow path
    juce::AudioBuffer<float> sample;
    dsp::BandLimitedSample copies;
    dsp::TwiceRateBus bus;
    std::array<double, numHeads> positions {}, steps {};
    std::array<dsp::BandLimitedSample::Setup, numHeads> setups {};
    float left[2 * dsp::TwiceRateBus::maximumFrames] {}, right[2 * dsp::TwiceRateBus::maximumFrames] {};
};
