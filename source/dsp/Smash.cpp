#include "Smash.h"
#include "DspHelpers.h"
#include "VectorMath.h"

#include <cmath>

namespace
{
// +6 dB on each band, never taken back.
const float preGain = std::pow (10.0f, 0.3f);

/** BandCompressor::gainFor's steps on four detector values, with the logarithm and the power
    in their vector forms (within 1e-6 of the library's). */
dsp::Float4 gainsFor (dsp::Float4 detected, dsp::Float4 threshold, dsp::Float4 belowKnee) noexcept
{
    constexpr float slope = -3.0f / 7.0f;
    const dsp::Float4 floored = detected + 1.0e-12f;
    const dsp::Float4 overshoot = (dsp::powerToDecibels (floored) + 2.5f) - threshold;
    const dsp::Float4 knee = slope * (overshoot + 3.0f) * (overshoot + 3.0f) / 12.0f;
    const dsp::Float4 change = dsp::select (2.0f * overshoot > 6.0f, slope * overshoot, dsp::select (2.0f * overshoot > -6.0f, knee, dsp::Float4 {}));
    const dsp::Int4 unity = (floored < belowKnee) | (floored != floored); // NaN: no change, as gainFor has it
    return dsp::select (unity, dsp::broadcast (1.0f), dsp::attenuationToGain (change));
}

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
    // juce::dsp::util::snapToZero on every lane (a packed pair uses all four): anything not
    // clearly above 1e-8 in size, NaN included, becomes 0.
    auto snap = [] (dsp::Float4 x) noexcept
    {
        const dsp::Int4 kept = (x < -1.0e-8f) | (x > 1.0e-8f);
        return dsp::select (kept, x, dsp::Float4 {});
    };
    section.s1 = snap (section.s1);
    section.s2 = snap (section.s2);
}

template <typename BandSink>
void Smash::StereoSplit::run (float* const* input, int numChannels, int numSamples, const Section::Coefficients& atLow, const Section::Coefficients& atHigh, BandSink&& bands) noexcept
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // The sections that run side by side share one vector: left and right of one section in
    // lanes 0 and 1, of its partner in lanes 2 and 3. Every lane is still the same float
    // operations on the same numbers.
    auto pair = [] (const Section& a, const Section& b) noexcept
    {
        Section packed;
        packed.s1 = __builtin_shufflevector (a.s1, b.s1, 0, 1, 4, 5);
        packed.s2 = __builtin_shufflevector (a.s2, b.s2, 0, 1, 4, 5);
        return packed;
    };

    // The four vectors are skewed by a sample each: at step t the first takes sample t, the
    // second what the first made of sample t - 1, and so on, so that nothing within a step waits
    // on anything else of it and the four recursions run side by side. Each section still sees
    // its own samples in order, so its results are the same floats.
    auto first = lowSplit;
    auto lowAndUpper = pair (lowPass, highPass); // 98.3 Hz: low band, and the rest
    auto allPassAndSplit = pair (lowAllPass, highSplit); // 1660 Hz: the low band's all-pass, the split of the rest
    auto midAndHigh = pair (midLowPass, highHighPass); // 1660 Hz: mid band, high band
    Section::Outputs a {}, b {}, c {}; // what the first three made at the last step
    dsp::Float4 lowOut {}; // the low band of the third's last sample

    const float* left = input[0];
    const float* right = input[numChannels > 1 ? 1 : 0];

    // JUCE's filters flush tiny states at the end of every block, which ties the result to
    // the host's block size; this flushes each section every 64 samples of the stream instead,
    // right after the same sample as the others (each lane as its own section would be
    // flushed). At step t the section `behind` steps after the first is due when
    // behind = (samples since the last flush + t + 1) mod 64.
    int phase = (samplesSinceFlush + 1) % flushInterval;

    auto step = [&] (int t, auto edge) noexcept
    {
        constexpr bool atEdge = decltype (edge)::value;
        // At the block's edges some sections have no sample: they run on anything and are put back.
        auto busy = [t, numSamples] (int behind) noexcept
        { return ! atEdge || (t - behind >= 0 && t - behind < numSamples); };

        const dsp::Float4 x = busy (0) ? dsp::Float4 { left[t], right[t], 0.0f, 0.0f } : dsp::Float4 {};
        const dsp::Float4 toSecond = __builtin_shufflevector (a.low, a.high, 0, 1, 4, 5);
        const dsp::Float4 toThird = __builtin_shufflevector (b.low, b.high, 0, 1, 6, 7);
        const dsp::Float4 toFourth = __builtin_shufflevector (c.low, c.high, 2, 3, 6, 7);
        const dsp::Float4 lowBefore = lowOut;
        const Section was[4] = { first, lowAndUpper, allPassAndSplit, midAndHigh };

        a = first.process (x, atLow);
        b = lowAndUpper.process (toSecond, atLow);
        c = allPassAndSplit.process (toThird, atHigh);
        lowOut = Section::allPass (c, atHigh);
        const auto d = midAndHigh.process (toFourth, atHigh);

        if constexpr (atEdge)
        {
            first = busy (0) ? first : was[0];
            lowAndUpper = busy (1) ? lowAndUpper : was[1];
            allPassAndSplit = busy (2) ? allPassAndSplit : was[2];
            midAndHigh = busy (3) ? midAndHigh : was[3];
        }

        if (busy (3))
            bands (t - 3, lowBefore, d.low, d.high);

        if (phase < 4 && busy (phase))
        {
            switch (phase)
            {
                case 0:
                    flush (first);
                    break;
                case 1:
                    flush (lowAndUpper);
                    break;
                case 2:
                    flush (allPassAndSplit);
                    break;
                default:
                    flush (midAndHigh);
                    break;
            }
        }

        phase = phase + 1 == flushInterval ? 0 : phase + 1;
    };

    using Edge = std::true_type;
    using Inside = std::false_type;
    const int steps = numSamples + 3;
    const int insideEnd = numSamples; // steps 3 .. numSamples - 1 have every section busy
    int t = 0;

    for (; t < juce::jmin (3, steps); ++t)
        step (t, Edge {});

    for (; t < insideEnd; ++t)
        step (t, Inside {});

    for (; t < steps; ++t)
        step (t, Edge {});

    samplesSinceFlush = (samplesSinceFlush + numSamples) % flushInterval;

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

    for (auto* trace : { &raisedLeft, &raisedRight, &envelopeTrace })
        trace->resize ((size_t) (juce::jmax (1, maximumBlockSize) + 3) / 4 * 4);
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
    auto* const* out = work.getArrayOfWritePointers();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    if (numChannels == 2)
    {
        processStereo (out, numSamples);
        return;
    }

    // Keeps the memory when the block is shorter; grows only past the longest block so far.
    for (auto& buffer : bandBuffers)
        if (buffer.getNumSamples() != numSamples)
            buffer.setSize (2, numSamples, false, false, true);

    float* low = bandBuffers[lowBand].getWritePointer (0);
    float* mid = bandBuffers[midBand].getWritePointer (0);
    float* high = bandBuffers[highBand].getWritePointer (0);

    splitter.run (out, numChannels, numSamples, lowSplitCoefficients, highSplitCoefficients, [&] (int i, dsp::Float4 lowLanes, dsp::Float4 midLanes, dsp::Float4 highLanes) noexcept
                  {
        low[i] = lowLanes[0];
        mid[i] = midLanes[0];
        high[i] = highLanes[2]; });

    // The three compressors one after another; each output sample is summed low, then mid, then
    // high. The sums start from -0, which adds nothing at all (0 would turn a -0 band into +0).
    const float* bandSamples[3] = { low, mid, high };

    for (int i = 0; i < numSamples; ++i)
    {
        float sum = -0.0f;

        for (size_t b = 0; b < bands.size(); ++b)
        {
            const float raised = bandSamples[b][i] * preGain;
            const float gain = bands[b].nextGain ((0.0f + raised * raised) / 1.0f);
            sum += raised * gain;
        }

        out[0][i] = sum;
    }
}

void Smash::processStereo (float* const* out, int numSamples) noexcept
{
    const size_t padded = (size_t) (numSamples + 3) / 4 * 4;

    // Grows only past the longest block so far.
    for (auto* trace : { &raisedLeft, &raisedRight, &envelopeTrace })
        if (trace->size() < padded)
            trace->resize (padded);

    // The three bands in the lanes of one vector for the detector, following the split a
    // sample behind it: the same float operations as one band at a time, but the
    // attack-or-release choice is a select instead of a branch that noise would mispredict half
    // the time.
    const dsp::Float4 attack { bands[0].attackCoefficient, bands[1].attackCoefficient, bands[2].attackCoefficient, 0.0f };
    const dsp::Float4 release { bands[0].releaseCoefficient, bands[1].releaseCoefficient, bands[2].releaseCoefficient, 0.0f };
    dsp::Float4 envelope { bands[0].envelope, bands[1].envelope, bands[2].envelope, 0.0f };
    dsp::Float4* raisedL = raisedLeft.data();
    dsp::Float4* raisedR = raisedRight.data();
    dsp::Float4* trace = envelopeTrace.data();

    splitter.run (out, 2, numSamples, lowSplitCoefficients, highSplitCoefficients, [&] (int i, dsp::Float4 low, dsp::Float4 mid, dsp::Float4 high) noexcept
                  {
        const dsp::Float4 lowAndMid = __builtin_shufflevector (low, mid, 0, 4, 1, 5);
        const dsp::Float4 left = __builtin_shufflevector (lowAndMid, high, 0, 1, 6, 6) * preGain;
        const dsp::Float4 right = __builtin_shufflevector (lowAndMid, high, 2, 3, 7, 7) * preGain;
        const dsp::Float4 meanSquare = ((0.0f + left * left) + right * right) / 2.0f;

        envelope += (meanSquare - envelope) * dsp::select (envelope < meanSquare, attack, release);

        raisedL[i] = left;
        raisedR[i] = right;
        trace[i] = envelope; });

    for (int b = 0; b < 3; ++b)
        bands[(size_t) b].envelope = envelope[b];

    // The tail of the last four: silence, which gains nothing and is not written.
    for (size_t i = (size_t) numSamples; i < padded; ++i)
        raisedL[i] = raisedR[i] = trace[i] = dsp::Float4 {};

    // The gains, which nothing feeds back into, four samples of one band at a time, by
    // BandCompressor::gainFor's steps with the logarithm and the power in their vector forms
    // (within 1e-6 of the library's).
    dsp::Float4 threshold[3], belowKnee[3];
    for (size_t b = 0; b < 3; ++b)
    {
        threshold[b] = dsp::broadcast (bands[b].thresholdDb);
        belowKnee[b] = dsp::broadcast (bands[b].belowKneePower);
    }

    // Four samples' vectors of the three bands, turned into the three bands' vectors of four samples.
    struct Bands
    {
        dsp::Float4 band[3];
    };
    auto transpose = [] (const dsp::Float4* v) noexcept
    {
        const dsp::Float4 lowAndMid01 = __builtin_shufflevector (v[0], v[1], 0, 4, 1, 5);
        const dsp::Float4 lowAndMid23 = __builtin_shufflevector (v[2], v[3], 0, 4, 1, 5);
        const dsp::Float4 high01 = __builtin_shufflevector (v[0], v[1], 2, 6, 3, 7);
        const dsp::Float4 high23 = __builtin_shufflevector (v[2], v[3], 2, 6, 3, 7);
        return Bands { { __builtin_shufflevector (lowAndMid01, lowAndMid23, 0, 1, 4, 5),
                         __builtin_shufflevector (lowAndMid01, lowAndMid23, 2, 3, 6, 7),
                         __builtin_shufflevector (high01, high23, 0, 1, 4, 5) } };
    };

    for (int i = 0; i < numSamples; i += 4)
    {
        const Bands detected = transpose (trace + i);
        const Bands left = transpose (raisedL + i);
        const Bands right = transpose (raisedR + i);

        dsp::Float4 sumLeft = dsp::broadcast (-0.0f), sumRight = dsp::broadcast (-0.0f);
        for (int b = 0; b < 3; ++b)
        {
            const dsp::Float4 gain = gainsFor (detected.band[b], threshold[b], belowKnee[b]);
            sumLeft += left.band[b] * gain;
            sumRight += right.band[b] * gain;
        }

        if (i + 4 <= numSamples)
        {
            dsp::store4 (out[0] + i, sumLeft);
            dsp::store4 (out[1] + i, sumRight);
        }
        else
        {
            for (int k = 0; k < numSamples - i; ++k)
            {
                out[0][i + k] = sumLeft[k];
                out[1][i + k] = sumRight[k];
            }
        }
    }
}
