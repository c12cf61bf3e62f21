#include "Saturator.h"
#include "DspHelpers.h"
#include "VectorMath.h"
#include "WideLanes.h"

#include <cmath>

namespace
{
/** The shaper's tanh for one value: the very function the four-at-a-time path uses, so that
    silence, shaped and offset, is exactly 0 on every path. */
float shaperTanh (float x) noexcept
{
    return dsp::fastTanh (dsp::broadcast (x))[0];
}
} // namespace

float Saturator::silenceOffset() noexcept
{
    return shaperTanh (-shapeOffset);
}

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

void Saturator::processStereo (float* left, float* right, int numSamples, bool ramping, float smoothing, float offset) noexcept
{
    if (dsp::wideLanes())
        renderStereoWide (left, right, numSamples, ramping, smoothing, offset);
    else
        renderStereo (left, right, numSamples, ramping, smoothing, offset);
}

KETTLEWAX_WIDE_TARGET void Saturator::renderStereoWide (float* left, float* right, int numSamples, bool ramping, float smoothing, float offset) noexcept
{
    renderStereo (left, right, numSamples, ramping, smoothing, offset);
}

inline __attribute__ ((always_inline)) void Saturator::renderStereo (float* left, float* right, int numSamples, bool ramping, float smoothing, float offset) noexcept
{
    // In chunks, each in three passes: the shaper and its gain four samples at a time, then the
    // tone filter (the only value carried from one sample to the next) sample by sample, both
    // filter states in locals (the samples could alias the members), then the tilt and the mix
    // four at a time again. Every lane does the operations of one plain sample in its order.
    constexpr int chunkSize = 64;
    float* const channels[2] = { left, right };
    float state[2] = { toneState[0], toneState[1] };

    alignas (16) float gD[chunkSize], gM[chunkSize], lowWeight[chunkSize], highWeight[chunkSize], x[chunkSize];
    alignas (16) float shaped[2][chunkSize], low[2][chunkSize];

    if (! ramping)
    {
        const float k = tone.getTargetValue();
        std::fill_n (gD, chunkSize, driveGain.getTargetValue());
        std::fill_n (gM, chunkSize, makeupGain.getTargetValue());
        std::fill_n (x, chunkSize, mix.getTargetValue());
        std::fill_n (lowWeight, chunkSize, 1.0f - tiltAmount * k);
        std::fill_n (highWeight, chunkSize, 1.0f + tiltAmount * k);
    }

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = juce::jmin (chunkSize, numSamples - start);
        const int whole = n & ~3;

        if (ramping)
        {
            for (int i = 0; i < n; ++i)
            {
                gD[i] = driveGain.getNextValue();
                gM[i] = makeupGain.getNextValue();
                const float k = tone.getNextValue();
                x[i] = mix.getNextValue();
                lowWeight[i] = 1.0f - tiltAmount * k;
                highWeight[i] = 1.0f + tiltAmount * k;
            }
        }

        for (int c = 0; c < 2; ++c)
        {
            const float* in = channels[c] + start;
            float* w = shaped[c];

            for (int i = 0; i < whole; i += 4)
            {
                const dsp::Float4 t = dsp::fastTanh (dsp::load4 (in + i) * dsp::load4 (&gD[i]) - shapeOffset);
                dsp::store4 (&w[i], (t - offset) * slopeCorrection * dsp::load4 (&gM[i]));
            }

            for (int i = whole; i < n; ++i)
                w[i] = (shaperTanh (in[i] * gD[i] - shapeOffset) - offset) * slopeCorrection * gM[i];
        }

        float s0 = state[0], s1 = state[1];
        for (int i = 0; i < n; ++i)
        {
            s0 = s0 + (shaped[0][i] - s0) * smoothing;
            s1 = s1 + (shaped[1][i] - s1) * smoothing;
            low[0][i] = s0;
            low[1][i] = s1;
        }
        state[0] = s0;
        state[1] = s1;

        for (int c = 0; c < 2; ++c)
        {
            float* io = channels[c] + start;
            const float* w = shaped[c];
            const float* l = low[c];

            for (int i = 0; i < whole; i += 4)
            {
                const dsp::Float4 lo = dsp::load4 (&l[i]), mixed = dsp::load4 (&x[i]);
                const dsp::Float4 y = dsp::load4 (&lowWeight[i]) * lo + dsp::load4 (&highWeight[i]) * (dsp::load4 (&w[i]) - lo);
                dsp::store4 (io + i, y * mixed + dsp::load4 (io + i) * (1.0f - mixed));
            }

            for (int i = whole; i < n; ++i)
            {
                const float y = lowWeight[i] * l[i] + highWeight[i] * (w[i] - l[i]);
                io[i] = y * x[i] + io[i] * (1.0f - x[i]);
            }
        }
    }

    toneState[0] = state[0];
    toneState[1] = state[1];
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
    auto shape = [smoothing, offset] (float v, float& state, float gD, float gM, float lowWeight, float highWeight, float x) noexcept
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
