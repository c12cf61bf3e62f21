#include "Saturator.h"
#include "DspHelpers.h"
#include "VectorMath.h"
#include "WideLanes.h"

#include <cmath>

namespace
{
/** The shaper's tanh for one value: the very function the four-at-a-time path uses, so that
    silence, shaped and offset, is exactly 0 on every path. */
float shaperTanh (float x) noexcept { return dsp::fastTanh (dsp::broadcast (x))[0]; }
} // namespace

float Saturator::silenceOffset() noexcept { return shaperTanh (-shapeOffset); }

void Saturator::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();

    // The parameter defaults (6 dB of drive, tone 0, mix 100 %), not the current settings: a
    // re-prepared stage glides to those over its first 20 ms.
    for (auto* smoothed : { &driveGain, &makeupGain, &tone, &mix })
        smoothed->reset (sampleRate, rampSeconds);

    // 10^0.3 and 10^-0.192, through the same conversion as every block so that a stage left at
    // the defaults never starts a one-ulp glide.
    driveGain.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (defaultDriveDb));
    makeupGain.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (makeupDbPerDriveDb * defaultDriveDb));
    tone.setCurrentAndTargetValue (0.0f);
    mix.setCurrentAndTargetValue (1.0f);
}

void Saturator::reset() noexcept
{
    toneState[0] = 0.0f;
    toneState[1] = 0.0f;
}

void Saturator::processStereo (float* left,
                               float* right,
                               int numSamples,
                               bool ramping,
                               float smoothing,
                               float offset) noexcept
{
    dsp::withWideLanes (
        dsp::wideLanes(),
        [this] (auto, auto... arguments) KETTLEWAX_LANES_BODY { renderStereo (arguments...); },
        left,
        right,
        numSamples,
        ramping,
        smoothing,
        offset);
}

inline __attribute__ ((always_inline)) void Saturator::renderStereo (float* left,
                                                                     float* right,
                                                                     int numSamples,
                                                                     bool ramping,
                                                                     float smoothing,
                                                                     float offset) noexcept
{
    // In chunks: the shaper and its gain four samples at a time, the tone filter (the only value
    // carried from one sample to the next) sample by sample with both filter states in locals
    // (the samples could alias the members), the tilt and the mix four at a time again. The
    // shaping of the next chunk runs inside the filter's loop of this one, so the filter's short
    // chain of dependent operations overlaps work that does not wait on it. Every lane does the
    // operations of one plain sample in its order.
    constexpr int chunkSize = 64;
    float* const channels[2] = { left, right };
    float s0 = toneState[0], s1 = toneState[1];

    struct Chunk
    {
        alignas (16) float gD[chunkSize], gM[chunkSize], lowWeight[chunkSize], highWeight[chunkSize], x[chunkSize];
        alignas (16) float shaped[2][chunkSize];
    };
    Chunk chunks[2];

    auto settingsFor = [&] (Chunk& chunk, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            // A ramp advances once per sample; settled values were filled in once.
            chunk.gD[i] = driveGain.getNextValue();
            chunk.gM[i] = makeupGain.getNextValue();
            const float k = tone.getNextValue();
            chunk.x[i] = mix.getNextValue();
            chunk.lowWeight[i] = 1.0f - tiltAmount * k;
            chunk.highWeight[i] = 1.0f + tiltAmount * k;
        }
    };

    auto shapeFour = [&] (Chunk& chunk, int start, int i) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            const dsp::Float4 t =
                dsp::fastTanh (dsp::load4 (channels[c] + start + i) * dsp::load4 (&chunk.gD[i]) - shapeOffset);
            dsp::store4 (&chunk.shaped[c][i], (t - offset) * slopeCorrection * dsp::load4 (&chunk.gM[i]));
        }
    };

    auto shapeRest = [&] (Chunk& chunk, int start, int from, int n) noexcept
    {
        for (int i = from; i + 4 <= n; i += 4)
            shapeFour (chunk, start, i);

        for (int i = juce::jmax (from, n & ~3); i < n; ++i)
            for (int c = 0; c < 2; ++c)
                chunk.shaped[c][i] = (shaperTanh (channels[c][start + i] * chunk.gD[i] - shapeOffset) - offset)
                                     * slopeCorrection * chunk.gM[i];
    };

    if (! ramping)
    {
        const float k = tone.getTargetValue();
        for (auto& chunk : chunks)
        {
            std::fill_n (chunk.gD, chunkSize, driveGain.getTargetValue());
            std::fill_n (chunk.gM, chunkSize, makeupGain.getTargetValue());
            std::fill_n (chunk.x, chunkSize, mix.getTargetValue());
            std::fill_n (chunk.lowWeight, chunkSize, 1.0f - tiltAmount * k);
            std::fill_n (chunk.highWeight, chunkSize, 1.0f + tiltAmount * k);
        }
    }

    {
        const int first = juce::jmin (chunkSize, numSamples);
        if (ramping)
            settingsFor (chunks[0], first);
        shapeRest (chunks[0], 0, 0, first);
    }

    for (int start = 0, current = 0; start < numSamples; start += chunkSize, current ^= 1)
    {
        Chunk& now = chunks[current];
        Chunk& next = chunks[current ^ 1];
        const int n = juce::jmin (chunkSize, numSamples - start);
        const int whole = n & ~3;
        const int nextStart = start + n;
        const int nextCount = juce::jmin (chunkSize, numSamples - nextStart); // no more than n
        const int nextWhole = nextCount & ~3;

        if (ramping && nextCount > 0)
            settingsFor (next, nextCount);

        auto finish = [&] (float v, float w, float lo, int i) noexcept
        {
            const float y = now.lowWeight[i] * lo + now.highWeight[i] * (w - lo);
            return y * now.x[i] + v * (1.0f - now.x[i]);
        };

        for (int i = 0; i < whole; i += 4)
        {
            if (i < nextWhole)
                shapeFour (next, nextStart, i);

            alignas (16) float low[2][4];
            for (int j = 0; j < 4; ++j)
            {
                s0 = s0 + (now.shaped[0][i + j] - s0) * smoothing;
                s1 = s1 + (now.shaped[1][i + j] - s1) * smoothing;
                low[0][j] = s0;
                low[1][j] = s1;
            }

            for (int c = 0; c < 2; ++c)
            {
                float* io = channels[c] + start + i;
                const dsp::Float4 lo = dsp::load4 (low[c]), mixed = dsp::load4 (&now.x[i]);
                const dsp::Float4 y = dsp::load4 (&now.lowWeight[i]) * lo
                                      + dsp::load4 (&now.highWeight[i]) * (dsp::load4 (&now.shaped[c][i]) - lo);
                dsp::store4 (io, y * mixed + dsp::load4 (io) * (1.0f - mixed));
            }
        }

        for (int i = whole; i < n; ++i)
        {
            s0 = s0 + (now.shaped[0][i] - s0) * smoothing;
            s1 = s1 + (now.shaped[1][i] - s1) * smoothing;
            left[start + i] = finish (left[start + i], now.shaped[0][i], s0, i);
            right[start + i] = finish (right[start + i], now.shaped[1][i], s1, i);
        }

        if (nextCount > 0)
            shapeRest (next, nextStart, juce::jmin (whole, nextWhole), nextCount);
    }

    toneState[0] = s0;
    toneState[1] = s1;
}

void Saturator::process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept
{
    dsp::setTarget (driveGain, juce::Decibels::decibelsToGain (settings.driveDb));
    dsp::setTarget (makeupGain, juce::Decibels::decibelsToGain (makeupDbPerDriveDb * settings.driveDb));
    dsp::setTarget (tone, settings.tonePercent * 0.01f);
    dsp::setTarget (mix, settings.mixPercent * 0.01f);

    const float a = dsp::onePoleCoefficient (pivotHz, sampleRate);
    const float smoothing = 1.0f - a;
    const float offset = silenceOffset();
    const int numChannels = work.getNumChannels();
    auto* const* channels = work.getArrayOfWritePointers();

    // One sample of one channel; state is that channel's tone filter.
    auto shape =
        [smoothing,
         offset] (float v, float& state, float gD, float gM, float lowWeight, float highWeight, float x) noexcept
    {
        float w = shaperTanh (v * gD - shapeOffset);
        w = (w - offset) * slopeCorrection * gM;

        const float low = state + (w - state) * smoothing;
        state = low;
        const float high = w - low;

        const float y = lowWeight * low + highWeight * high;
        return y * x + v * (1.0f - x);
    };

    const bool ramping = driveGain.isSmoothing() || makeupGain.isSmoothing() || tone.isSmoothing() || mix.isSmoothing();

    if (numChannels == 2)
    {
        processStereo (channels[0], channels[1], numSamples, ramping, smoothing, offset);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float gD = driveGain.getNextValue();
        const float gM = makeupGain.getNextValue();
        const float k = tone.getNextValue();
        const float x = mix.getNextValue();

        const float lowWeight = 1.0f - tiltAmount * k;
        const float highWeight = 1.0f + tiltAmount * k;

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] = shape (channels[c][i], toneState[juce::jmin (c, 1)], gD, gM, lowWeight, highWeight, x);
    }
}
