#include "Smash.h"
#include "DspHelpers.h"
#include "VectorMath.h"

#include <cmath>

namespace
{
// +6 dB on each band, never taken back.
const float preGain = std::pow (10.0f, 0.3f);

float coefficientFor (float timeMs, double sampleRate) noexcept
{
    return (float) dsp::smoothingCoefficient ((double) timeMs * (double) Smash::timeScale * 0.001, sampleRate);
}
} // namespace

void Smash::BandCompressor::setCoefficients (double rate) noexcept
{
    attackCoefficient = coefficientFor (attackMs, rate);
    releaseCoefficient = coefficientFor (releaseMs, rate);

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
    for (int lane = 0; lane < 4; ++lane) // a packed pair uses all four
    {
        float s1 = section.s1[lane], s2 = section.s2[lane];
        juce::dsp::util::snapToZero (s1);
        juce::dsp::util::snapToZero (s2);
        section.s1[lane] = s1;
        section.s2[lane] = s2;
    }
}

void Smash::StereoSplit::split (float* const* input, int numChannels, float* const* low, float* const* mid, float* const* high, int numSamples, const Section::Coefficients& atLow, const Section::Coefficients& atHigh) noexcept
{
    if (numChannels <= 0)
        return;

    // The sections that run side by side share one vector: left and right of one section in
    // lanes 0 and 1, of its partner in lanes 2 and 3. Every lane is still the same float
    // operations on the same numbers; there are four vector sections per sample instead of seven.
    auto pair = [] (const Section& a, const Section& b) noexcept
    {
        Section packed;
        packed.s1 = __builtin_shufflevector (a.s1, b.s1, 0, 1, 4, 5);
        packed.s2 = __builtin_shufflevector (a.s2, b.s2, 0, 1, 4, 5);
        return packed;
    };

    auto first = lowSplit;
    auto lowAndUpper = pair (lowPass, highPass); // 98.3 Hz: low band, and the rest
    auto allPassAndSplit = pair (lowAllPass, highSplit); // 1660 Hz: the low band's all-pass, the split of the rest
    auto midAndHigh = pair (midLowPass, highHighPass); // 1660 Hz: mid band, high band

    const bool stereo = numChannels > 1;
    const float* right = input[stereo ? 1 : 0];

    for (int i = 0; i < numSamples; ++i)
    {
        const dsp::Float4 x = { input[0][i], right[i], 0.0f, 0.0f };
        const auto a = first.process (x, atLow);

        const auto b = lowAndUpper.process (__builtin_shufflevector (a.low, a.high, 0, 1, 4, 5), atLow);
        const auto c = allPassAndSplit.process (__builtin_shufflevector (b.low, b.high, 0, 1, 6, 7), atHigh);
        const auto lowOut = Section::allPass (c, atHigh);
        const auto d = midAndHigh.process (__builtin_shufflevector (c.low, c.high, 2, 3, 6, 7), atHigh);

        // JUCE's filters flush tiny states at the end of every block, which ties the result to
        // the host's block size; this flushes them every 64 samples of the stream instead (each
        // lane as its own section would be flushed).
        if (++samplesSinceFlush == flushInterval)
        {
            samplesSinceFlush = 0;
            for (auto* section : { &first, &lowAndUpper, &allPassAndSplit, &midAndHigh })
                flush (*section);
        }

        low[0][i] = lowOut[0];
        mid[0][i] = d.low[0];
        high[0][i] = d.high[2];

        if (stereo)
        {
            low[1][i] = lowOut[1];
            mid[1][i] = d.low[1];
            high[1][i] = d.high[3];
        }
    }

    // A channel that is not there keeps its state, as a filter not asked to process it would.
    auto keep = [numChannels] (Section& member, const Section& ran, int fromLane) noexcept
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            member.s1[lane] = lane < numChannels ? ran.s1[fromLane + lane] : member.s1[lane];
            member.s2[lane] = lane < numChannels ? ran.s2[fromLane + lane] : member.s2[lane];
        }
    };

    keep (lowSplit, first, 0);
    keep (lowPass, lowAndUpper, 0);
    keep (highPass, lowAndUpper, 2);
    keep (lowAllPass, allPassAndSplit, 0);
    keep (highSplit, allPassAndSplit, 2);
    keep (midLowPass, midAndHigh, 0);
    keep (highHighPass, midAndHigh, 2);
}

void Smash::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    // The splits lie far below Nyquist at every rate hosts use; the limit keeps the design
    // (a tangent of pi f / rate) finite at any rate at all.
    auto split = [this] (float hz)
    { return (float) dsp::cornerBelowNyquist (hz, sampleRate); };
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

void Smash::process (juce::AudioBuffer<float>& work, int numSamples, const Settings&) noexcept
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

    if (numChannels == 2)
    {
        // The three bands in the lanes of one vector for the detector: the same float operations
        // as one band at a time, but the attack-or-release choice is a select instead of a branch
        // that noise would mispredict half the time.
        // The gains of the three bands at once, by BandCompressor::gainFor's steps with the
        // logarithm and the power in their vector forms (within 1e-6 of the library's).
        const dsp::Float4 threshold { bands[0].thresholdDb, bands[1].thresholdDb, bands[2].thresholdDb, 0.0f };
        const dsp::Float4 belowKnee { bands[0].belowKneePower, bands[1].belowKneePower, bands[2].belowKneePower, 0.0f };
        auto gainsFor = [&] (dsp::Float4 detected) noexcept
        {
            constexpr float slope = -3.0f / 7.0f;
            const dsp::Float4 floored = detected + 1.0e-12f;
            const dsp::Float4 overshoot = (dsp::powerToDecibels (floored) + 2.5f) - threshold;
            const dsp::Float4 knee = slope * (overshoot + 3.0f) * (overshoot + 3.0f) / 12.0f;
            const dsp::Float4 change = dsp::select (2.0f * overshoot > 6.0f, slope * overshoot, dsp::select (2.0f * overshoot > -6.0f, knee, dsp::Float4 {}));
            const dsp::Int4 unity = (floored < belowKnee) | (floored != floored); // NaN: no change, as gainFor has it
            return dsp::select (unity, dsp::broadcast (1.0f), dsp::attenuationToGain (change));
        };

        const dsp::Float4 attack { bands[0].attackCoefficient, bands[1].attackCoefficient, bands[2].attackCoefficient, 0.0f };
        const dsp::Float4 release { bands[0].releaseCoefficient, bands[1].releaseCoefficient, bands[2].releaseCoefficient, 0.0f };
        dsp::Float4 envelope { bands[0].envelope, bands[1].envelope, bands[2].envelope, 0.0f };

        for (int i = 0; i < numSamples; ++i)
        {
            const dsp::Float4 left = dsp::Float4 { low[0][i], mid[0][i], high[0][i], 0.0f } * preGain;
            const dsp::Float4 right = dsp::Float4 { low[1][i], mid[1][i], high[1][i], 0.0f } * preGain;
            const dsp::Float4 meanSquare = ((0.0f + left * left) + right * right) / 2.0f;

            envelope += (meanSquare - envelope) * dsp::select (envelope < meanSquare, attack, release);

            const dsp::Float4 gain = gainsFor (envelope);

            float sumLeft = -0.0f, sumRight = -0.0f;
            for (int b = 0; b < 3; ++b)
            {
                sumLeft += left[b] * gain[b];
                sumRight += right[b] * gain[b];
            }

            out[0][i] = sumLeft;
            out[1][i] = sumRight;
        }

        for (int b = 0; b < 3; ++b)
            bands[(size_t) b].envelope = envelope[b];

        return;
    }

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
