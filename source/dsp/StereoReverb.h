#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** juce::Reverb (JUCE 7.0.5) in stereo, giving its results bit for bit, faster.

    The arithmetic is juce::Reverb's, operation for operation: the same eight combs and four
    all-passes per channel with the same tunings, the same parameter scaling and 10 ms glides,
    the same JUCE_UNDENORMALISE steps. What differs is only how it gets there: juce::Reverb
    advances each of its 24 buffer positions with an integer division on every sample and
    visits all 24 lines for each sample; this runs each line through a chunk of samples at a
    time, wrapping its position once per chunk, and forms the sums in the same order.

    Like juce::Reverb, reset() clears the buffers but leaves the positions and the glides, and
    setSampleRate() allocates. Audio thread only, apart from setSampleRate.
*/
class StereoReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    StereoReverb()
    {
        setParameters (Parameters());
        setSampleRate (44100.0);
    }

    void setParameters (const Parameters& newParams) noexcept
    {
        const float wetScaleFactor = 3.0f;
        const float dryScaleFactor = 2.0f;

        const float wet = newParams.wetLevel * wetScaleFactor;
        dryGain.setTargetValue (newParams.dryLevel * dryScaleFactor);
        wetGain1.setTargetValue (0.5f * wet * (1.0f + newParams.width));
        wetGain2.setTargetValue (0.5f * wet * (1.0f - newParams.width));

        gain = isFrozen (newParams.freezeMode) ? 0.0f : 0.015f;
        parameters = newParams;
        updateDamping();
    }

    const Parameters& getParameters() const noexcept { return parameters; }

    /** Sizes the buffers for the rate (clearing them) and the glides. Allocates. */
    void setSampleRate (double sampleRate)
    {
        jassert (sampleRate > 0);

        static const short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // (at 44100Hz)
        static const short allPassTunings[] = { 556, 441, 341, 225 };
        const int stereoSpread = 23;
        const int intSampleRate = (int) sampleRate;

        for (size_t i = 0; i < numCombs; ++i)
        {
            combs[0][i].setSize ((intSampleRate * combTunings[i]) / 44100);
            combs[1][i].setSize ((intSampleRate * (combTunings[i] + stereoSpread)) / 44100);
        }

        for (size_t i = 0; i < numAllPasses; ++i)
        {
            allPasses[0][i].setSize ((intSampleRate * allPassTunings[i]) / 44100);
            allPasses[1][i].setSize ((intSampleRate * (allPassTunings[i] + stereoSpread)) / 44100);
        }

        const double smoothTime = 0.01;
        damping.reset (sampleRate, smoothTime);
        feedback.reset (sampleRate, smoothTime);
        dryGain.reset (sampleRate, smoothTime);
        wetGain1.reset (sampleRate, smoothTime);
        wetGain2.reset (sampleRate, smoothTime);
    }

    void reset() noexcept
    {
        for (auto& channel : combs)
            for (auto& comb : channel)
                comb.clear();

        for (auto& channel : allPasses)
            for (auto& allPass : channel)
                allPass.clear();
    }

    void processStereo (float* left, float* right, int numSamples) noexcept
    {
        for (int done = 0; done < numSamples;)
        {
            const int n = juce::jmin (numSamples - done, chunkSize);
            processChunk (left + done, right + done, n);
            done += n;
        }
    }

private:
    static constexpr size_t numCombs = 8;
    static constexpr size_t numAllPasses = 4;
    static constexpr int chunkSize = 256;

    struct Line
    {
        std::vector<float> buffer;
        int size = 0;
        int index = 0;
        float last = 0.0f; // the combs' damping filter; unused by the all-passes

        void setSize (int newSize)
        {
            if (newSize != size)
            {
                index = 0;
                buffer.assign ((size_t) newSize, 0.0f);
                size = newSize;
            }

            clear();
        }

        void clear() noexcept
        {
            last = 0.0f;
            std::fill (buffer.begin(), buffer.end(), 0.0f);
        }

        /** Moves the position on by count samples, which must not pass the end of the buffer. */
        void advance (int count) noexcept
        {
            index += count;
            if (index >= size)
                index = 0;
        }
    };

    /** One comb step: juce::Reverb's CombFilter::process on one buffer cell. */
    static float comb (float& cell, float& last, float input, float damp, float feedbackLevel) noexcept
    {
        const float output = cell;
        last = (output * (1.0f - damp)) + (last * damp);
        JUCE_UNDENORMALISE (last);
        float temp = input + (last * feedbackLevel);
        JUCE_UNDENORMALISE (temp);
        cell = temp;
        return output;
    }

    /** Each line depends only on its own buffer and on per-sample values, so each runs through
        the whole chunk on its own; the sums are still formed sample by sample in
        juce::Reverb's order. */
    void processChunk (float* left, float* right, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const auto k = (size_t) i;
            input[k] = (left[i] + right[i]) * gain;
            outL[k] = 0;
            outR[k] = 0;
        }

        // A glide that has landed gives its target for every sample: a fill, not n calls.
        auto glide = [n] (juce::SmoothedValue<float>& smoothed, std::array<float, chunkSize>& values) noexcept
        {
            if (smoothed.isSmoothing())
                for (int i = 0; i < n; ++i)
                    values[(size_t) i] = smoothed.getNextValue();
            else
                std::fill (values.begin(), values.begin() + n, smoothed.getTargetValue());
        };

        glide (damping, damp);
        glide (feedback, feedbackLevel);
        glide (dryGain, dry);
        glide (wetGain1, wet1);
        glide (wetGain2, wet2);

        runCombs (0, n);
        runCombs (4, n);

        for (size_t j = 0; j < numAllPasses; ++j) // the allpass filters in series
        {
            runAllPass (allPasses[0][j], outL.data(), n);
            runAllPass (allPasses[1][j], outR.data(), n);
        }

        for (int i = 0; i < n; ++i)
        {
            const auto k = (size_t) i;
            left[i] = outL[k] * wet1[k] + outR[k] * wet2[k] + left[i] * dry[k];
            right[i] = outR[k] * wet1[k] + outL[k] * wet2[k] + right[i] * dry[k];
        }
    }

    /** Combs first..first + 3 of both channels side by side (eight independent chains keep the
        processor busy), adding their outputs to outL and outR in juce::Reverb's order. */
    void runCombs (size_t first, int n) noexcept
    {
        Line* lines[8] = { &combs[0][first], &combs[0][first + 1], &combs[0][first + 2], &combs[0][first + 3], &combs[1][first], &combs[1][first + 1], &combs[1][first + 2], &combs[1][first + 3] };
        float last[8];

        for (size_t g = 0; g < 8; ++g)
            last[g] = lines[g]->last;

        for (int done = 0; done < n;)
        {
            int segment = n - done; // no line wraps within a segment

            for (auto* line : lines)
                segment = juce::jmin (segment, line->size - line->index);

            float* p[8];
            for (size_t g = 0; g < 8; ++g)
                p[g] = lines[g]->buffer.data() + lines[g]->index;

            const float* in = input.data() + done;
            const float* d = damp.data() + done;
            const float* f = feedbackLevel.data() + done;
            float* sumL = outL.data() + done;
            float* sumR = outR.data() + done;

            for (int i = 0; i < segment; ++i)
            {
                const float o0 = comb (p[0][i], last[0], in[i], d[i], f[i]);
                const float o1 = comb (p[1][i], last[1], in[i], d[i], f[i]);
                const float o2 = comb (p[2][i], last[2], in[i], d[i], f[i]);
                const float o3 = comb (p[3][i], last[3], in[i], d[i], f[i]);
                const float o4 = comb (p[4][i], last[4], in[i], d[i], f[i]);
                const float o5 = comb (p[5][i], last[5], in[i], d[i], f[i]);
                const float o6 = comb (p[6][i], last[6], in[i], d[i], f[i]);
                const float o7 = comb (p[7][i], last[7], in[i], d[i], f[i]);

                sumL[i] = sumL[i] + o0 + o1 + o2 + o3;
                sumR[i] = sumR[i] + o4 + o5 + o6 + o7;
            }

            for (auto* line : lines)
                line->advance (segment);

            done += segment;
        }

        for (size_t g = 0; g < 8; ++g)
            lines[g]->last = last[g];
    }

    /** juce::Reverb's AllPassFilter::process over n samples of io, in place. */
    static void runAllPass (Line& line, float* io, int n) noexcept
    {
        for (int done = 0; done < n;)
        {
            const int segment = juce::jmin (n - done, line.size - line.index);
            float* p = line.buffer.data() + line.index;
            float* x = io + done;

            for (int i = 0; i < segment; ++i)
            {
                const float in = x[i];
                const float bufferedValue = p[i];
                float temp = in + (bufferedValue * 0.5f);
                JUCE_UNDENORMALISE (temp);
                p[i] = temp;
                x[i] = bufferedValue - in;
            }

            line.advance (segment);
            done += segment;
        }
    }

    static bool isFrozen (float freezeMode) noexcept { return freezeMode >= 0.5f; }

    void updateDamping() noexcept
    {
        const float roomScaleFactor = 0.28f;
        const float roomOffset = 0.7f;
        const float dampScaleFactor = 0.4f;

        if (isFrozen (parameters.freezeMode))
            setDamping (0.0f, 1.0f);
        else
            setDamping (parameters.damping * dampScaleFactor, parameters.roomSize * roomScaleFactor + roomOffset);
    }

    void setDamping (float dampingToUse, float roomSizeToUse) noexcept
    {
        damping.setTargetValue (dampingToUse);
        feedback.setTargetValue (roomSizeToUse);
    }

    Parameters parameters;
    float gain = 0.015f;
    std::array<std::array<Line, numCombs>, 2> combs;
    std::array<std::array<Line, numAllPasses>, 2> allPasses;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    // Per-sample values of one chunk.
    std::array<float, chunkSize> input {}, damp {}, feedbackLevel {}, dry {}, wet1 {}, wet2 {}, outL {}, outR {};
};
