#include "Smash.h"
#include "DspHelpers.h"
#include "VectorMath.h"
#include "WideLanes.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
// +6 dB on each band, never taken back.
const float preGain = std::pow (10.0f, 0.3f);

/** BandCompressor::gainFor's steps on four (Float4) or eight (Float8) detector values, with the
    logarithm and the power in their vector forms (within 1e-6 of the library's). */
template <typename Vector>
forcedinline void
    gainsInto (const Vector& detected, const Vector& threshold, const Vector& belowKnee, Vector& gain) noexcept
{
    constexpr float slope = -3.0f / 7.0f;
    const Vector floored = detected + 1.0e-12f;
    Vector decibels;
    dsp::powerToDecibelsInto (floored, decibels);
    const Vector overshoot = (decibels + 2.5f) - threshold;
    const Vector knee = slope * (overshoot + 3.0f) * (overshoot + 3.0f) / 12.0f;
    Vector change = 2.0f * overshoot > -6.0f ? knee : Vector {};
    change = 2.0f * overshoot > 6.0f ? slope * overshoot : change;
    dsp::attenuationToGainInto (change, gain);
    const auto unity = (floored < belowKnee) | (floored != floored); // NaN: no change, as gainFor has it
    gain = unity ? Vector {} + 1.0f : gain;
}

float coefficientFor (float timeMs, double sampleRate) noexcept
{
    return (float) dsp::smoothingCoefficient ((double) timeMs * (double) Smash::timeScale * 0.001, sampleRate);
}

/** Walks a block of numSamples (> 0) through the split's four sections, each a sample behind
    the one before: step (t, edge) for t = 0 .. numSamples + 2, edge being std::true_type for the
    first and last three steps, where some sections have no sample, and std::false_type between,
    where all four are busy. */
template <typename Step>
forcedinline void walkSkewed (int numSamples, Step& step) noexcept
{
    using Edge = std::true_type;
    using Inside = std::false_type;
    const int steps = numSamples + 3;
    int t = 0;

    for (; t < 3; ++t)
        step (t, Edge {});

    for (; t < numSamples; ++t)
        step (t, Inside {});

    for (; t < steps; ++t)
        step (t, Edge {});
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
forcedinline void Smash::StereoSplit::run (float* const* input,
                                           int numChannels,
                                           int numSamples,
                                           const Section::Coefficients& atLow,
                                           const Section::Coefficients& atHigh,
                                           BandSink&& receive) noexcept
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
    std::decay_t<BandSink> sink (receive); // a copy of its own, which can stay in registers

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
            sink (t - 3, lowBefore, d.low, d.high);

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

    walkSkewed (numSamples, step);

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

namespace
{
using dsp::Float8;
using dsp::Int8;
using WideSection = dsp::BasicCrossoverSection<Float8>;
} // namespace

#define SMASH_JOIN(lower, upper) __builtin_shufflevector (lower, upper, 0, 1, 2, 3, 4, 5, 6, 7)

template <typename BandSink>
KETTLEWAX_WIDE_TARGET void Smash::StereoSplit::runWide (float* const* input,
                                                        int numSamples,
                                                        const Section::Coefficients& atLow,
                                                        const Section::Coefficients& atHigh,
                                                        BandSink&& receive) noexcept
{
    if (numSamples <= 0)
        return;

    // run's four vectors two by two: the first with the second, the third with the fourth, each
    // pair skewed within itself as run skews all four. Nothing here takes or gives a vector of
    // eight by value: the helpers around may be built for the baseline, between which such
    // vectors do not pass.
    auto choose = [] (const Int8& mask, const Float8& a, const Float8& b, Float8& result) noexcept
    { result = (Float8) (((Int8) a & mask) | ((Int8) b & ~mask)); };
    auto lowerOf = [] (const Float8& v) noexcept { return (dsp::Float4) __builtin_shufflevector (v, v, 0, 1, 2, 3); };
    auto upperOf = [] (const Float8& v) noexcept { return (dsp::Float4) __builtin_shufflevector (v, v, 4, 5, 6, 7); };
    auto pair = [] (const dsp::Float4& a, const dsp::Float4& b) noexcept
    { return (dsp::Float4) __builtin_shufflevector (a, b, 0, 1, 4, 5); };

    WideSection front, back;
    front.s1 = SMASH_JOIN (lowSplit.s1, pair (lowPass.s1, highPass.s1));
    front.s2 = SMASH_JOIN (lowSplit.s2, pair (lowPass.s2, highPass.s2));
    back.s1 = SMASH_JOIN (pair (lowAllPass.s1, highSplit.s1), pair (midLowPass.s1, highHighPass.s1));
    back.s2 = SMASH_JOIN (pair (lowAllPass.s2, highSplit.s2), pair (midLowPass.s2, highHighPass.s2));

    WideSection::Coefficients atFront, atBack;
    atFront.g = SMASH_JOIN (atLow.g, atLow.g);
    atFront.r2 = SMASH_JOIN (atLow.r2, atLow.r2);
    atFront.h = SMASH_JOIN (atLow.h, atLow.h);
    atBack.g = SMASH_JOIN (atHigh.g, atHigh.g);
    atBack.r2 = SMASH_JOIN (atHigh.r2, atHigh.r2);
    atBack.h = SMASH_JOIN (atHigh.h, atHigh.h);

    WideSection::Outputs y {}, z {}; // what the pairs made at the last step
    dsp::Float4 lowOut {};

    const float* left = input[0];
    const float* right = input[1];
    std::decay_t<BandSink> sink (receive); // a copy of its own, which can stay in registers
    int phase = (samplesSinceFlush + 1) % flushInterval;

    // Flushes the lower or the upper half of a pair's state, as flush does a whole vector.
    auto flushHalf = [] (WideSection& section, bool upper) noexcept
    {
        const Int8 lane = { 0, 0, 0, 0, 1, 1, 1, 1 };
        const Int8 other = upper ? lane == 0 : lane == 1;
        auto snap = [&other] (Float8& x) noexcept
        {
            const Int8 kept = (x < -1.0e-8f) | (x > 1.0e-8f) | other;
            x = (Float8) ((Int8) x & kept);
        };
        snap (section.s1);
        snap (section.s2);
    };

    auto step = [&] (int t, auto edge) noexcept
    {
        constexpr bool atEdge = decltype (edge)::value;
        auto busy = [t, numSamples] (int behind) noexcept
        { return ! atEdge || (t - behind >= 0 && t - behind < numSamples); };

        const dsp::Float4 x = busy (0) ? dsp::Float4 { left[t], right[t], 0.0f, 0.0f } : dsp::Float4 {};
        const Float8 toFront = __builtin_shufflevector (SMASH_JOIN (x, x),
                                                        __builtin_shufflevector (y.low, y.high, 0, 1, 8, 9, 0, 1, 8, 9),
                                                        0,
                                                        1,
                                                        2,
                                                        3,
                                                        12,
                                                        13,
                                                        14,
                                                        15);
        const Float8 fromSecond = __builtin_shufflevector (y.low, y.high, 4, 5, 14, 15, 4, 5, 14, 15);
        const Float8 fromThird = __builtin_shufflevector (z.low, z.high, 2, 3, 10, 11, 2, 3, 10, 11);
        const Float8 toBack = __builtin_shufflevector (fromSecond, fromThird, 0, 1, 2, 3, 12, 13, 14, 15);
        const dsp::Float4 lowBefore = lowOut;
        const WideSection wasFront = front, wasBack = back;

        front.processInto (toFront, atFront, y);
        back.processInto (toBack, atBack, z);

        const Section::Outputs third { lowerOf (z.high), lowerOf (z.band), lowerOf (z.low) };
        lowOut = Section::allPass (third, atHigh);

        if constexpr (atEdge)
        {
            // A half with no sample at this step is put back.
            const Int8 lane = { 0, 0, 0, 0, 1, 1, 1, 1 };
            auto idle = [&busy] (int behind) noexcept { return busy (behind) ? 0 : -1; };
            const Int8 keepFront = ((lane == 0) & idle (0)) | ((lane == 1) & idle (1));
            const Int8 keepBack = ((lane == 0) & idle (2)) | ((lane == 1) & idle (3));
            choose (keepFront, wasFront.s1, front.s1, front.s1);
            choose (keepFront, wasFront.s2, front.s2, front.s2);
            choose (keepBack, wasBack.s1, back.s1, back.s1);
            choose (keepBack, wasBack.s2, back.s2, back.s2);
        }

        if (busy (3))
            sink (t - 3, lowBefore, upperOf (z.low), upperOf (z.high));

        if (phase < 4 && busy (phase))
        {
            if (phase < 2)
                flushHalf (front, phase == 1);
            else
                flushHalf (back, phase == 3);
        }

        phase = phase + 1 == flushInterval ? 0 : phase + 1;
    };

    walkSkewed (numSamples, step);

    samplesSinceFlush = (samplesSinceFlush + numSamples) % flushInterval;

    auto unpair = [] (Section& a, Section& b, const dsp::Float4& s1, const dsp::Float4& s2) noexcept
    {
        a.s1 = __builtin_shufflevector (s1, a.s1, 0, 1, 6, 7);
        a.s2 = __builtin_shufflevector (s2, a.s2, 0, 1, 6, 7);
        b.s1 = __builtin_shufflevector (s1, b.s1, 2, 3, 6, 7);
        b.s2 = __builtin_shufflevector (s2, b.s2, 2, 3, 6, 7);
    };
    lowSplit.s1 = __builtin_shufflevector (lowerOf (front.s1), lowSplit.s1, 0, 1, 6, 7);
    lowSplit.s2 = __builtin_shufflevector (lowerOf (front.s2), lowSplit.s2, 0, 1, 6, 7);
    unpair (lowPass, highPass, upperOf (front.s1), upperOf (front.s2));
    unpair (lowAllPass, highSplit, lowerOf (back.s1), lowerOf (back.s2));
    unpair (midLowPass, highHighPass, upperOf (back.s1), upperOf (back.s2));
}

#undef SMASH_JOIN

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

    wideInstructions = allowWide && wideInstructionsAvailable();
    reset();

    for (auto& buffer : bandBuffers)
        buffer.setSize (2, juce::jmax (1, maximumBlockSize));

    for (auto* trace : { &raisedLeft, &raisedRight, &envelopeTrace })
        trace->resize ((size_t) (juce::jmax (1, maximumBlockSize) + 7) / 8 * 8);
}

bool Smash::wideInstructionsAvailable() noexcept { return dsp::processorHasAvx2(); }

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

    splitter.run (out,
                  numChannels,
                  numSamples,
                  lowSplitCoefficients,
                  highSplitCoefficients,
                  [&] (int i, dsp::Float4 lowLanes, dsp::Float4 midLanes, dsp::Float4 highLanes) noexcept
                  {
                      low[i] = lowLanes[0];
                      mid[i] = midLanes[0];
                      high[i] = highLanes[2];
                  });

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
    // The same source twice: once for the baseline instruction set, once with AVX2's
    // three-operand forms of the very same vector operations (no fused multiply-add).
    dsp::withWideLanes (
        wideInstructions,
        [this] (auto wide, auto... arguments) KETTLEWAX_LANES_BODY
        { stereoPass<decltype (wide)::value> (arguments...); },
        out,
        numSamples);
}

template <bool wide>
forcedinline void Smash::stereoPass (float* const* out, int numSamples) noexcept
{
    const size_t padded = (size_t) (numSamples + 7) / 8 * 8;

    // Grows only past the longest block so far.
    for (auto* trace : { &raisedLeft, &raisedRight, &envelopeTrace })
        if (trace->size() < padded)
            trace->resize (padded);

    // The three bands in the lanes of one vector for the detector, following the split a
    // sample behind it: the same float operations as one band at a time, but the
    // attack-or-release choice is a select instead of a branch that noise would mispredict half
    // the time.
    const dsp::Float4 attack { bands[0].attackCoefficient,
                               bands[1].attackCoefficient,
                               bands[2].attackCoefficient,
                               0.0f };
    const dsp::Float4 release { bands[0].releaseCoefficient,
                                bands[1].releaseCoefficient,
                                bands[2].releaseCoefficient,
                                0.0f };
    dsp::Float4 envelope { bands[0].envelope, bands[1].envelope, bands[2].envelope, 0.0f };
    dsp::Float4* raisedL = raisedLeft.data();
    dsp::Float4* raisedR = raisedRight.data();
    dsp::Float4* trace = envelopeTrace.data();

    // Holds its envelope by value; its last is the trace's last.
    auto detect = [attack, release, envelope, raisedL, raisedR, trace] (int i,
                                                                        dsp::Float4 low,
                                                                        dsp::Float4 mid,
                                                                        dsp::Float4 high) mutable noexcept
    {
        const dsp::Float4 lowAndMid = __builtin_shufflevector (low, mid, 0, 4, 1, 5);
        const dsp::Float4 left = __builtin_shufflevector (lowAndMid, high, 0, 1, 6, 6) * preGain;
        const dsp::Float4 right = __builtin_shufflevector (lowAndMid, high, 2, 3, 7, 7) * preGain;
        const dsp::Float4 meanSquare = ((0.0f + left * left) + right * right) / 2.0f;

        envelope += (meanSquare - envelope) * dsp::select (envelope < meanSquare, attack, release);

        raisedL[i] = left;
        raisedR[i] = right;
        trace[i] = envelope;
    };

    if constexpr (wide)
        splitter.runWide (out, numSamples, lowSplitCoefficients, highSplitCoefficients, detect);
    else
        splitter.run (out, 2, numSamples, lowSplitCoefficients, highSplitCoefficients, detect);

    for (int b = 0; b < 3; ++b)
        bands[(size_t) b].envelope = trace[numSamples - 1][b];

    // The tail of the last four or eight: silence, which gains nothing and is not written.
    for (size_t i = (size_t) numSamples; i < padded; ++i)
        raisedL[i] = raisedR[i] = trace[i] = dsp::Float4 {};

    if constexpr (wide)
    {
        gainsEightAtATime (out, numSamples);
        return;
    }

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

        dsp::Float4 sumLeft = { -0.0f, -0.0f, -0.0f, -0.0f }, sumRight = sumLeft; // -0 + x is x, even for x = -0
        for (int b = 0; b < 3; ++b)
        {
            dsp::Float4 gain;
            gainsInto (detected.band[b], threshold[b], belowKnee[b], gain);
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

KETTLEWAX_WIDE_TARGET void Smash::gainsEightAtATime (float* const* out, int numSamples) noexcept
{
    Float8 threshold[3], belowKnee[3];
    for (size_t b = 0; b < 3; ++b)
    {
        threshold[b] = Float8 {} + bands[b].thresholdDb;
        belowKnee[b] = Float8 {} + bands[b].belowKneePower;
    }

    // Eight samples' vectors of the three bands, turned into the three bands' vectors of eight
    // samples: two four by four turns side by side.
    auto transpose = [] (const dsp::Float4* v, Float8* band) noexcept
    {
        const Float8 a = __builtin_shufflevector (v[0], v[4], 0, 1, 2, 3, 4, 5, 6, 7);
        const Float8 b = __builtin_shufflevector (v[1], v[5], 0, 1, 2, 3, 4, 5, 6, 7);
        const Float8 c = __builtin_shufflevector (v[2], v[6], 0, 1, 2, 3, 4, 5, 6, 7);
        const Float8 d = __builtin_shufflevector (v[3], v[7], 0, 1, 2, 3, 4, 5, 6, 7);
        const Float8 lowAndMidAB = __builtin_shufflevector (a, b, 0, 8, 1, 9, 4, 12, 5, 13);
        const Float8 lowAndMidCD = __builtin_shufflevector (c, d, 0, 8, 1, 9, 4, 12, 5, 13);
        const Float8 highAB = __builtin_shufflevector (a, b, 2, 10, 3, 11, 6, 14, 7, 15);
        const Float8 highCD = __builtin_shufflevector (c, d, 2, 10, 3, 11, 6, 14, 7, 15);
        band[0] = __builtin_shufflevector (lowAndMidAB, lowAndMidCD, 0, 1, 8, 9, 4, 5, 12, 13);
        band[1] = __builtin_shufflevector (lowAndMidAB, lowAndMidCD, 2, 3, 10, 11, 6, 7, 14, 15);
        band[2] = __builtin_shufflevector (highAB, highCD, 0, 1, 8, 9, 4, 5, 12, 13);
    };

    const dsp::Float4* trace = envelopeTrace.data();
    const dsp::Float4* raisedL = raisedLeft.data();
    const dsp::Float4* raisedR = raisedRight.data();

    for (int i = 0; i < numSamples; i += 8)
    {
        Float8 detected[3], left[3], right[3];
        transpose (trace + i, detected);
        transpose (raisedL + i, left);
        transpose (raisedR + i, right);

        Float8 sumLeft = { -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f }, sumRight = sumLeft;
        for (int b = 0; b < 3; ++b)
        {
            Float8 gain;
            gainsInto (detected[b], threshold[b], belowKnee[b], gain);
            sumLeft += left[b] * gain;
            sumRight += right[b] * gain;
        }

        if (i + 8 <= numSamples)
        {
            std::memcpy (out[0] + i, &sumLeft, sizeof (sumLeft));
            std::memcpy (out[1] + i, &sumRight, sizeof (sumRight));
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
