#include "Smash.h"

#include <cmath>

namespace
{
    // +6 dB on each band, never taken back.
    const float preGain = std::pow (10.0f, 0.3f);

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

        const float gain = nextGain (sumOfSquares / (float) numChannels);

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= gain;
    }
}

void Smash::ChannelSplit::split (const float* input, float* low, float* mid, float* high, int numSamples,
                                 const dsp::CrossoverCoefficients& atLow, const dsp::CrossoverCoefficients& atHigh) noexcept
{
    // Locals, so the states stay in registers over the block.
    auto a = lowSplit, lp = lowPass, ap = lowAllPass, hp = highPass, b = highSplit, mlp = midLowPass, hhp = highHighPass;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto first = a.process (input[i], atLow);

        const float lowBand = lp.process (first.low, atLow).low;
        low[i] = dsp::CrossoverSection::allPass (ap.process (lowBand, atHigh), atHigh);

        const float upper = hp.process (first.high, atLow).high;
        const auto second = b.process (upper, atHigh);
        mid[i] = mlp.process (second.low, atHigh).low;
        high[i] = hhp.process (second.high, atHigh).high;
    }

    lowSplit = a;
    lowPass = lp;
    lowAllPass = ap;
    highPass = hp;
    highSplit = b;
    midLowPass = mlp;
    highHighPass = hhp;

    for (auto* section : { &lowSplit, &lowPass, &lowAllPass, &highPass, &highSplit, &midLowPass, &highHighPass })
        section->snapToZero();
}

void Smash::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    lowSplitCoefficients = dsp::CrossoverCoefficients::make (sampleRate, lowSplitHz);
    highSplitCoefficients = dsp::CrossoverCoefficients::make (sampleRate, highSplitHz);

    for (auto& b : bands)
        b.setCoefficients (sampleRate);

    reset();

    for (auto& buffer : bandBuffers)
        buffer.setSize (2, juce::jmax (1, maximumBlockSize));
}

void Smash::reset() noexcept
{
    splits.fill ({});

    for (auto& b : bands)
        b.envelope = 0.0f;
}

void Smash::process (juce::AudioBuffer<float>& work, int numSamples) noexcept
{
    const int numChannels = juce::jmin (work.getNumChannels(), 2);

    // Keeps the memory when the block is shorter; grows only past the longest block so far.
    for (auto& buffer : bandBuffers)
        if (buffer.getNumSamples() != numSamples)
            buffer.setSize (2, numSamples, false, false, true);

    auto* const* low = bandBuffers[lowBand].getArrayOfWritePointers();
    auto* const* mid = bandBuffers[midBand].getArrayOfWritePointers();
    auto* const* high = bandBuffers[highBand].getArrayOfWritePointers();
    auto* const* out = work.getArrayOfWritePointers();

    for (int c = 0; c < numChannels; ++c)
        splits[(size_t) c].split (out[c], low[c], mid[c], high[c], numSamples, lowSplitCoefficients, highSplitCoefficients);

    if (numChannels <= 0)
        return;

    // The three compressors side by side; each output sample is summed low, then mid, then high.
    // The sums start from -0, which adds nothing at all (0 would turn a -0 band into +0).
    float* const* bandChannels[3] = { low, mid, high };

    for (int i = 0; i < numSamples; ++i)
    {
        float sum[2] = { -0.0f, -0.0f };

        for (size_t b = 0; b < bands.size(); ++b)
        {
            float raised[2] = { 0.0f, 0.0f };
            float sumOfSquares = 0.0f;

            for (int c = 0; c < numChannels; ++c)
            {
                raised[c] = bandChannels[b][c][i] * preGain;
                sumOfSquares += raised[c] * raised[c];
            }

            const float gain = bands[b].nextGain (sumOfSquares / (float) numChannels);

            for (int c = 0; c < numChannels; ++c)
                sum[c] += raised[c] * gain;
        }

        for (int c = 0; c < numChannels; ++c)
            out[c][i] = sum[c];
    }
}
