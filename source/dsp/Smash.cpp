#include "Smash.h"

#include <cmath>

namespace
{
    using Crossover = juce::dsp::LinkwitzRileyFilter<float>;
    using CrossoverType = juce::dsp::LinkwitzRileyFilterType;

    struct CrossoverSetting
    {
        CrossoverType type;
        float cutoffHz;
    };

    // Index order matters: process() refers to the filters by position.
    constexpr CrossoverSetting crossoverSettings[5] = {
        { CrossoverType::lowpass, Smash::lowSplitHz },   // low band
        { CrossoverType::highpass, Smash::lowSplitHz },  // mid and high bands
        { CrossoverType::lowpass, Smash::highSplitHz },  // mid band
        { CrossoverType::highpass, Smash::highSplitHz }, // high band
        { CrossoverType::allpass, Smash::highSplitHz }   // low band, keeps its phase with the others
    };

    void runFilter (Crossover& filter, juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
    {
        auto block = juce::dsp::AudioBlock<float> (buffer)
                         .getSubsetChannelBlock (0, (size_t) numChannels)
                         .getSubBlock (0, (size_t) numSamples);
        filter.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    float coefficientFor (float timeMs, double sampleRate) noexcept
    {
        const double samples = (double) timeMs * (double) Smash::timeScale * 0.001 * sampleRate;
        return (float) (1.0 - std::exp (-1.0 / samples));
    }
}

void Smash::BandCompressor::setCoefficients (double sampleRate) noexcept
{
    attackCoefficient = coefficientFor (attackMs, sampleRate);
    releaseCoefficient = coefficientFor (releaseMs, sampleRate);

    // Below the knee (3 dB under the threshold, less the 2.5 dB the level reading adds) the
    // gain change is 0 dB; a 0.0004 dB margin keeps the shortcut clear of any rounding in the
    // logarithm, so it changes no result.
    belowKneePower = (float) (std::pow (10.0, ((double) thresholdDb - 3.0 - 2.5) / 10.0) * 0.9999);
}

float Smash::BandCompressor::gainChangeDb (float levelDb, float threshold) noexcept
{
    constexpr float slope = -3.0f / 7.0f; // 1.75:1
    const float overshoot = levelDb - threshold;

    if (2.0f * overshoot > 6.0f)
        return slope * overshoot;

    if (2.0f * overshoot > -6.0f)
        return slope * (overshoot + 3.0f) * (overshoot + 3.0f) / 12.0f;

    return 0.0f;
}

void Smash::BandCompressor::process (juce::AudioBuffer<float>& bandBuffer, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0)
        return;

    const float preGain = std::pow (10.0f, 0.3f); // +6 dB, never taken back
    auto* const* channels = bandBuffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        float sumOfSquares = 0.0f;

        for (int c = 0; c < numChannels; ++c)
        {
            const float raised = channels[c][i] * preGain;
            channels[c][i] = raised;
            sumOfSquares += raised * raised;
        }

        const float meanSquare = sumOfSquares / (float) numChannels;
        const float coefficient = envelope < meanSquare ? attackCoefficient : releaseCoefficient;
        envelope += (meanSquare - envelope) * coefficient;

        if (envelope + 1.0e-12f < belowKneePower)
            continue; // unity gain: no logarithm, no power

        const float levelDb = 10.0f * std::log10 (envelope + 1.0e-12f) + 2.5f;
        const float gain = juce::Decibels::decibelsToGain (gainChangeDb (levelDb, thresholdDb));

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= gain;
    }
}

void Smash::prepare (double sampleRate, int maximumBlockSize)
{
    spec = { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };

    for (size_t f = 0; f < crossovers.size(); ++f)
    {
        crossovers[f].prepare (spec);
        crossovers[f].setType (crossoverSettings[f].type);
        crossovers[f].setCutoffFrequency (crossoverSettings[f].cutoffHz);
    }

    for (auto& b : bands)
    {
        b.setCoefficients (sampleRate);
        b.envelope = 0.0f;
    }

    for (auto& buffer : bandBuffers)
        buffer.setSize (2, (int) spec.maximumBlockSize);
}

void Smash::reset() noexcept
{
    for (auto& filter : crossovers)
        filter.reset();

    for (auto& b : bands)
        b.envelope = 0.0f;
}

void Smash::process (juce::AudioBuffer<float>& work, int numSamples) noexcept
{
    const int numChannels = juce::jmin (work.getNumChannels(), 2);

    auto& low = bandBuffers[lowBand];
    auto& mid = bandBuffers[midBand];
    auto& high = bandBuffers[highBand];

    for (auto& buffer : bandBuffers)
    {
        if (buffer.getNumSamples() != numSamples)
            buffer.setSize (2, numSamples, false, false, true);

        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, work, c, 0, numSamples);
    }

    runFilter (crossovers[0], low, numChannels, numSamples);
    runFilter (crossovers[4], low, numChannels, numSamples);

    runFilter (crossovers[1], mid, numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        high.copyFrom (c, 0, mid, c, 0, numSamples);
    runFilter (crossovers[2], mid, numChannels, numSamples);

    runFilter (crossovers[3], high, numChannels, numSamples);

    work.clear (0, numSamples);

    for (size_t b = 0; b < bands.size(); ++b)
    {
        bands[b].process (bandBuffers[b], numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            work.addFrom (c, 0, bandBuffers[b], c, 0, numSamples);
    }
}
