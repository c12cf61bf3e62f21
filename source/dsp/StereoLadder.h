#pragma once

#include <juce_dsp/juce_dsp.h>

#include "InstructionSet.h"
#include "VectorMath.h"

#include <array>
#include <cmath>

// A lambda's call operator always inlined (GCC takes the attribute there; clang, which inlines
// these anyway, would not parse it), for loops built twice that must not call a shared copy.
#if defined(__GNUC__) && ! defined(__clang__)
    #define KETTLEWAX_INLINE_LAMBDA __attribute__ ((always_inline))
#else
    #define KETTLEWAX_INLINE_LAMBDA
#endif

/** juce::dsp::LadderFilter<float> (JUCE 7.0.5) in its 24 dB/octave low-pass mode, for one or
    two channels, faster, within 5e-7 of its results.

    The model is JUCE's: the same smoothed cutoff transform and resonance (50 ms linear glides),
    the same drive gains, the same tanh lookup table and the same four one-pole stages with the
    resonance fed back from the last. What differs is how it gets there: JUCE's filter keeps each
    channel's five states in a vector indexed on every sample, which keeps them in memory; this
    runs both channels side by side in the lanes of one vector with the states in locals for the
    block, and folds the four stages so that each new state is its part of the old ones plus a
    power of b0 times the new first stage, which rounds a little differently. Audio thread only,
    apart from prepare.
*/
class StereoLadder
{
public:
    StereoLadder()
    {
        setSampleRate (1000.0f); // JUCE's own unrealistic default until prepared
        setResonance (0.0f);
        setDrive (1.2f);
    }

    void prepare (double sampleRate) noexcept
    {
        setSampleRate ((float) sampleRate);
        reset();
    }

    /** Clears the states and lands both glides on their targets. */
    void reset() noexcept
    {
        for (auto& channel : state)
            for (auto& s : channel)
                s = 0.0f;

        cutoffTransformSmoother.setCurrentAndTargetValue (cutoffTransformSmoother.getTargetValue());
        scaledResonanceSmoother.setCurrentAndTargetValue (scaledResonanceSmoother.getTargetValue());
    }

    void setCutoffFrequencyHz (float newCutoff) noexcept
    {
        jassert (newCutoff > 0.0f);
        cutoffFreqHz = newCutoff;
        updateCutoffFreq();
    }

    void setResonance (float newResonance) noexcept
    {
        jassert (newResonance >= 0.0f && newResonance <= 1.0f);
        scaledResonanceSmoother.setTargetValue (juce::jmap (newResonance, 0.1f, 1.0f));
    }

    void setDrive (float newDrive) noexcept
    {
        jassert (newDrive >= 1.0f);
        drive = newDrive;
        gain = std::pow (drive, -2.642f) * 0.6103f + 0.3903f;
        drive2 = drive * 0.04f + 0.96f;
        gain2 = std::pow (drive2, -2.642f) * 0.6103f + 0.3903f;
    }

    /** Filters numChannels (1 or 2) channels in place over numSamples. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept
    {
        if (numChannels >= 2)
            run<2> (channels,
                    numSamples,
                    [channels] (int n, dsp::Float4 y) noexcept
                    {
                        channels[0][n] = y[0];
                        channels[1][n] = y[1];
                    });
        else if (numChannels == 1)
            run<1> (channels, numSamples, [channels] (int n, dsp::Float4 y) noexcept { channels[0][n] = y[0]; });
        else
            for (int i = 0; i < numSamples; ++i)
                advanceSmoothers();
    }

    /** Filters numChannels channels of input over numSamples and hands each frame's outputs
        to output (int frame, dsp::Float4 outputs), channel c in lane c, instead of writing them back, so a
        stage that follows can run in the same pass. output may write the frame it is given
        into input: the ladder has read it by then. */
    template <size_t numChannels, typename Output>
    __attribute__ ((always_inline)) void run (const float* const* input, int numSamples, Output&& output) noexcept
    {
        static_assert (numChannels == 1 || numChannels == 2);
        using dsp::Float4;

        // Everything the samples read, in locals: the outputs could alias the members. The
        // channels run side by side, one to a lane.
        const Saturation saturate { saturationTable.data() };
        const float inputDrive = drive, inputGain = gain;
        const float feedbackIndexScale = Saturation::scaler * drive2;

        Float4 t[numStates];
        for (size_t k = 0; k < numStates; ++k)
            t[k] = Float4 { state[0][k], numChannels > 1 ? state[1][k] : 0.0f, 0.0f, 0.0f };

        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const int n = juce::jmin (chunkSize, numSamples - start);

            // The input's saturation does not wait on the filter: the whole chunk first, four
            // samples at a time, then both channels' values of each frame side by side.
            alignas (16) float saturated[2][chunkSize + 3] {};
            for (size_t c = 0; c < numChannels; ++c)
            {
                int i = 0;
                for (; i + 4 <= n; i += 4)
                    dsp::store4 (&saturated[c][i],
                                 inputGain * saturate.four (inputDrive * dsp::load4 (&input[c][start + i])));
                for (; i < n; ++i)
                    saturated[c][i] = inputGain * saturate (inputDrive * input[c][start + i]);
            }

            Float4 driven[chunkSize];
            for (int i = 0; i < n; ++i)
                driven[i] = Float4 { saturated[0][i], saturated[1][i], 0.0f, 0.0f };

            auto step = [&] (int i, const Coefficients& k) noexcept KETTLEWAX_INLINE_LAMBDA
            {
                const Float4 dx = driven[i];

                // What the last stage will be apart from the new feedback: each stage is
                // b1 x its own last state + a1 x the next one's + b0 x the stage before it, so
                // every stage's new value is its part of the old states (p0..p3, q1..q3) plus a
                // power of b0 times the new first stage.
                const Float4 p0 = k.b1 * t[0] + k.a1 * t[1];
                const Float4 p1 = k.b1 * t[1] + k.a1 * t[2];
                const Float4 p2 = k.b1 * t[2] + k.a1 * t[3];
                const Float4 p3 = k.b1 * t[3] + k.a1 * t[4];
                const Float4 q1 = p1 + k.b0 * p0;
                const Float4 q2 = p2 + k.b0 * q1;
                const Float4 q3 = (p3 + k.b0 * p2) + (k.b02 * p1 + k.b03 * p0);
                const Float4 u = dx - k.feedback * (dx * comp);

                // The saturated feedback: its table index straight from the last stage (the
                // drive folded into the scale, the clamp moved onto the index, where NaN comes
                // out as 0: the NaN goes on through q3 all the same).
#if KETTLEWAX_X86
                const auto index = _mm_min_ps (
                    _mm_max_ps ((__m128) (feedbackIndexScale * t[4] + Saturation::offset), _mm_setzero_ps()),
                    _mm_set1_ps (Saturation::lastIndex));
                const auto points = _mm_cvttps_epi32 (index);
                const Float4 f = (Float4) index - (Float4) _mm_cvtepi32_ps (points);

                // Each lane's segment as one 8-byte load; unpacked, the starts come out in
                // lanes 0 and 1, the slopes in 2 and 3.
                auto segmentOf = [this] (int point) noexcept KETTLEWAX_INLINE_LAMBDA {
                    return _mm_castpd_ps (
                        _mm_load_sd (reinterpret_cast<const double*> (&saturationTable[(size_t) point])));
                };
                const Float4 segments =
                    (Float4) _mm_unpacklo_ps (segmentOf (_mm_cvtsi128_si32 (points)),
                                              segmentOf (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (points, 0x55))));
                const Float4 segmentStart = segments;
                const Float4 segmentSlope = (Float4) _mm_movehl_ps ((__m128) segments, (__m128) segments);
#else
                // The same lanes: max and min as the instructions above take them (NaN comes
                // out as 0), so the index always lies in the table.
                Float4 index = feedbackIndexScale * t[4] + Saturation::offset;
                index = index > 0.0f ? index : Float4 {};
                index = index < Saturation::lastIndex ? index : Float4 {} + Saturation::lastIndex;
                const auto points = __builtin_convertvector(index, dsp::Int4);
                const Float4 f = index - __builtin_convertvector(points, Float4);
                const Segment& first = saturationTable[(size_t) points[0]];
                const Segment& second = saturationTable[(size_t) points[1]];
                const Float4 segmentStart { first.start, second.start, first.slope, second.slope };
                const Float4 segmentSlope { first.slope, second.slope, first.slope, second.slope };
#endif

                const Float4 a = u + k.feedbackGain * (segmentStart + f * segmentSlope);
                const Float4 e =
                    ((q3 + k.b04 * u) + k.lastFromTable * segmentStart) + f * (k.lastFromTable * segmentSlope);

                t[1] = p0 + k.b0 * a;
                t[2] = q1 + k.b02 * a;
                t[3] = q2 + k.b03 * a;
                t[0] = a;
                t[4] = e;

                output (start + i, e * outputGain);
            };

            if (cutoffTransformSmoother.isSmoothing() || scaledResonanceSmoother.isSmoothing())
            {
                for (int i = 0; i < n; ++i)
                {
                    advanceSmoothers();
                    step (i, Coefficients::make (cutoffTransformValue, scaledResonanceValue, gain2));
                }
            }
            else
            {
                advanceSmoothers(); // both on their targets: every sample of the chunk alike
                const auto k = Coefficients::make (cutoffTransformValue, scaledResonanceValue, gain2);
                for (int i = 0; i < n; ++i)
                    step (i, k);
            }
        }

        for (size_t c = 0; c < numChannels; ++c)
            for (size_t k = 0; k < numStates; ++k)
                state[c][k] = t[k][c];
    }

    /** JUCE's lookup table of tanh over -5..5 as the ladder reads it
        (juce::dsp::LookupTableTransform<float>::processSample), for tests. */
    float saturation (float x) const noexcept { return Saturation { saturationTable.data() }(x); }
    dsp::Float4 saturation (dsp::Float4 x) const noexcept { return Saturation { saturationTable.data() }.four (x); }

private:
    static constexpr size_t numStates = 5;
    static constexpr int chunkSize = 64;
    static constexpr int tablePoints = 128;
    static constexpr float tableMin = -5.0f, tableMax = 5.0f;
    static constexpr float comp = 0.5f;
    static constexpr float outputGain = 1.2f; // JUCE scales its mode's mix by this

    void setSampleRate (float newValue) noexcept
    {
        jassert (newValue > 0.0f);
        cutoffFreqScaler = (float) (-2.0 * juce::MathConstants<double>::pi) / newValue;

        constexpr float smootherRampTimeSec = 0.05f;
        cutoffTransformSmoother.reset (newValue, smootherRampTimeSec);
        scaledResonanceSmoother.reset (newValue, smootherRampTimeSec);

        updateCutoffFreq();
    }

    void updateCutoffFreq() noexcept
    {
        cutoffTransformSmoother.setTargetValue (std::exp (cutoffFreqHz * cutoffFreqScaler));
    }

    void advanceSmoothers() noexcept
    {
        cutoffTransformValue = cutoffTransformSmoother.getNextValue();
        scaledResonanceValue = scaledResonanceSmoother.getNextValue();
    }

    /** One segment of the tanh table: its value at the start and the step to the next point
        (JUCE interpolates start + f (next - start); the difference is the same float made once). */
    struct Segment
    {
        float start, slope;
    };

    /** The table's reading: the input clamped to -5..5, scaled to a point index, linear
        interpolation between the two points around it. The index is masked to the table, so
        NaN reads the first segment (and stays NaN through the fraction), as JUCE's does. */
    struct Saturation
    {
        static constexpr float scaler = float (tablePoints - 1) / (tableMax - tableMin);
        static constexpr float offset = -tableMin * scaler;
        static constexpr float lastIndex = float (tablePoints - 1);

        const Segment* table;

        float operator() (float x) const noexcept
        {
            float clamped = x < tableMin ? tableMin : x;
            clamped = tableMax < clamped ? tableMax : clamped;

            // The processor's truncation rather than a cast, which NaN would leave undefined:
            // NaN truncates to the lowest int (elsewhere it is taken as 0), and the mask then
            // reads the first segment.
            const float index = scaler * clamped + offset;
#if KETTLEWAX_X86
            const int i = _mm_cvttss_si32 (_mm_set_ss (index));
#else
            const int i = index == index ? (int) index : 0;
#endif
            const float f = index - (float) i;
            const auto& segment = table[i & (tablePoints - 1)];
            return segment.start + f * segment.slope;
        }

        /** The same for four values at once, lane by lane the same floats. */
        dsp::Float4 four (dsp::Float4 x) const noexcept
        {
            using dsp::Float4;
            using dsp::Int4;
            Float4 clamped = dsp::select ((Int4) (x < tableMin), Float4 {} + tableMin, x);
            clamped = dsp::select ((Int4) (tableMax < clamped), Float4 {} + tableMax, clamped);

            const Float4 index = scaler * clamped + offset;
#if KETTLEWAX_X86
            const auto i = (Int4) _mm_cvttps_epi32 ((__m128) index);
#else
            const auto i = __builtin_convertvector(dsp::select ((Int4) (index == index), index, Float4 {}), Int4);
#endif
            const Float4 f = index - __builtin_convertvector(i, Float4);
            const auto masked = i & (tablePoints - 1);
            const auto& s0 = table[masked[0]];
            const auto& s1 = table[masked[1]];
            const auto& s2 = table[masked[2]];
            const auto& s3 = table[masked[3]];
            return Float4 { s0.start, s1.start, s2.start, s3.start }
                   + f * Float4 { s0.slope, s1.slope, s2.slope, s3.slope };
        }
    };

    /** A sample's coefficients, each in every lane: JUCE's one-pole coefficients and
        feedback for the glides' values, and what the folded stages need of them. */
    struct Coefficients
    {
        dsp::Float4 a1, b0, b1, feedback, b02, b03, b04, feedbackGain, lastFromTable;

        static Coefficients make (float cutoffTransform, float scaledResonance, float tableGain) noexcept
        {
            const auto g = cutoffTransform * -1.0f + 1.0f;
            const auto b0 = g * (float) 0.76923076923;
            const auto b02 = b0 * b0;
            const auto b04 = b02 * b02;
            const auto feedback = scaledResonance * -4.0f;
            const auto feedbackGain = feedback * tableGain;
            using dsp::broadcast;
            return { broadcast (cutoffTransform),
                     broadcast (b0),
                     broadcast (g * (float) 0.23076923076),
                     broadcast (feedback),
                     broadcast (b02),
                     broadcast (b02 * b0),
                     broadcast (b04),
                     broadcast (feedbackGain),
                     broadcast (b04 * feedbackGain) };
        }
    };

    static std::array<Segment, tablePoints> makeSaturationTable() noexcept
    {
        // The points as juce::dsp::LookupTableTransform makes them: tanh at
        // jmap (i, 0, points - 1, min, max), the last one repeated as the guard point.
        float points[tablePoints + 1];
        for (int i = 0; i < tablePoints; ++i)
            points[i] =
                std::tanh (juce::jlimit (tableMin,
                                         tableMax,
                                         juce::jmap ((float) i, 0.0f, (float) (tablePoints - 1), tableMin, tableMax)));
        points[tablePoints] = points[tablePoints - 1];

        std::array<Segment, tablePoints> table {};
        for (int i = 0; i < tablePoints; ++i)
            table[(size_t) i] = { points[i], points[i + 1] - points[i] };
        return table;
    }

    float drive = 1.2f, drive2 = 1.0f, gain = 1.0f, gain2 = 1.0f;
    float state[2][numStates] {};
    juce::SmoothedValue<float> cutoffTransformSmoother, scaledResonanceSmoother;
    float cutoffTransformValue = 0.0f, scaledResonanceValue = 0.0f;
    std::array<Segment, tablePoints> saturationTable = makeSaturationTable();
    float cutoffFreqScaler = 0.0f;
    float cutoffFreqHz = 200.0f;
};
