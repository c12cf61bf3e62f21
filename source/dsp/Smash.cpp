#include "Smash.h"
#include "DspHelpers.h"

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

void Smash::StereoSplit::flush (Section& section) noexcept
{
    for (int lane = 0; lane < 2; ++lane)
    {
        float s1 = section.s1[lane], s2 = section.s2[lane];
        juce::dsp::util::snapToZero (s1);
        juce::dsp::util::snapToZero (s2);
        section.s1[lane] = s1;
        section.s2[lane] = s2;
    }
}

void Smash::StereoSplit::split (float* const* input, int numChannels, float* const* low, float* const* mid, float* const* high,
                                int numSamples, const Section::Coefficients& atLow, const Section::Coefficients& atHigh) noexcept
{
    if (numChannels <= 0)
        return;

    // Locals, so the states stay in registers over the block.
    Section sections[] = { lowSplit, lowPass, lowAllPass, highPass, highSplit, midLowPass, highHighPass };
    auto& a = sections[0];
    auto& lp = sections[1];
    auto& ap = sections[2];
    auto& hp = sections[3];
    auto& b = sections[4];
    auto& mlp = sections[5];
    auto& hhp = sections[6];

    const bool stereo = numChannels > 1;
    const float* right = input[stereo ? 1 : 0];

    for (int i = 0; i < numSamples; ++i)
    {
        const dsp::Float4 x = { input[0][i], right[i], 0.0f, 0.0f };
        const auto first = a.process (x, atLow);

        const auto lowBand = lp.process (first.low, atLow).low;
        const auto lowOut = Section::allPass (ap.process (lowBand, atHigh), atHigh);

        const auto upper = hp.process (first.high, atLow).high;
        const auto second = b.process (upper, atHigh);
        const auto midOut = mlp.process (second.low, atHigh).low;
        const auto highOut = hhp.process (second.high, atHigh).high;

        // JUCE's filters flush tiny states at the end of every block, which ties the result to
        // the host's block size; this flushes them every 64 samples of the stream instead.
        if (++samplesSinceFlush == flushInterval)
        {
            samplesSinceFlush = 0;
            for (auto& section : sections)
                flush (section);
        }

        low[0][i] = lowOut[0];
        mid[0][i] = midOut[0];
        high[0][i] = highOut[0];

        if (stereo)
        {
            low[1][i] = lowOut[1];
            mid[1][i] = midOut[1];
            high[1][i] = highOut[1];
        }
    }

    // A channel that is not there keeps its state, as a filter not asked to process it would.
    Section* members[] = { &lowSplit, &lowPass, &lowAllPass, &highPass, &highSplit, &midLowPass, &highHighPass };

    for (size_t s = 0; s < std::size (members); ++s)
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            const auto& from = lane < numChannels ? sections[s] : *members[s];
            members[s]->s1[lane] = from.s1[lane];
            members[s]->s2[lane] = from.s2[lane];
        }
    }
}

void Smash::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    // The splits lie far below Nyquist at every rate hosts use; the limit keeps the design
    // (a tangent of pi f / rate) finite at any rate at all.
    auto split = [this] (float hz) { return (float) dsp::cornerBelowNyquist (hz, sampleRate); };
    lowSplitCoefficients = dsp::CrossoverCoefficients::make (sampleRate, split (lowSplitHz));
    highSplitCoefficients = dsp::CrossoverCoefficients::make (sampleRate, split (highSplitHz));

    for (auto& b : bands)
        b.setCoefficients (sampleRate);

    reset();

    for (auto& buffer : bandBuffers)
        buffer.setSize (2, juce::jmax (1, maximumBlockSize));
}

void Smash::reset() noexcept
{
    splitter = {};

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

    splitter.split (out, numChannels, low, mid, high, numSamples, lowSplitCoefficients, highSplitCoefficients);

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
