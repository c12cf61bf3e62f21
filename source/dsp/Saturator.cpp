#include "Saturator.h"
#include "DspHelpers.h"
#include "VectorMath.h"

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
        // The usual case, in chunks: the tanh of both channels four samples at a time, then the
        // filter and the mix sample by sample, with both filter states held in locals (the
        // samples could alias the members, which would keep them in memory).
        constexpr int chunkSize = 64;
        float* left = channels[0];
        float* right = channels[1];
        float leftState = toneState[0], rightState = toneState[1];

        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const int n = juce::jmin (chunkSize, numSamples - start);
            alignas (16) float gD[chunkSize] {}, gM[chunkSize] {}, lowWeight[chunkSize] {}, highWeight[chunkSize] {}, x[chunkSize] {};
            alignas (16) float shaped[2][chunkSize] {};

            for (int i = 0; i < n; ++i)
            {
                // Settled values are taken as they stand; a ramp advances once per sample.
                gD[i] = ramping ? driveGain.getNextValue() : driveGain.getTargetValue();
                gM[i] = ramping ? makeupGain.getNextValue() : makeupGain.getTargetValue();
                const float k = ramping ? tone.getNextValue() : tone.getTargetValue();
                x[i] = ramping ? mix.getNextValue() : mix.getTargetValue();
                lowWeight[i] = 1.0f - tiltAmount * k;
                highWeight[i] = 1.0f + tiltAmount * k;
            }

            for (int c = 0; c < 2; ++c)
            {
                const float* in = channels[c] + start;
                for (int i = 0; i + 4 <= n; i += 4)
                    dsp::store4 (&shaped[c][i], dsp::fastTanh (dsp::load4 (in + i) * dsp::load4 (&gD[i]) - shapeOffset));
                for (int i = n & ~3; i < n; ++i)
                    shaped[c][i] = shaperTanh (in[i] * gD[i] - shapeOffset);
            }

            auto finish = [&] (float v, float w, float& state, int i) noexcept
            {
                w = (w - offset) * slopeCorrection * gM[i];

                const float low = state + (w - state) * smoothing;
                state = low;
                const float high = w - low;

                const float y = lowWeight[i] * low + highWeight[i] * high;
                return y * x[i] + v * (1.0f - x[i]);
            };

            for (int i = 0; i < n; ++i)
            {
                left[start + i] = finish (left[start + i], shaped[0][i], leftState, i);
                right[start + i] = finish (right[start + i], shaped[1][i], rightState, i);
            }
        }

        toneState[0] = leftState;
        toneState[1] = rightState;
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
