#include "Saturator.h"
#include "DspHelpers.h"

#include <cmath>

float Saturator::silenceOffset() noexcept
{
    volatile float silentInput = -shapeOffset; // keeps the compiler from folding the tanh
    return dsp::tanh (silentInput);
}

void Saturator::prepare (double newSampleRate)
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

void Saturator::process (juce::AudioBuffer<float>& work, int numSamples, float driveDb, float tonePercent, float mixPercent) noexcept
{
    dsp::setTarget (driveGain, juce::Decibels::decibelsToGain (driveDb));
    dsp::setTarget (makeupGain, juce::Decibels::decibelsToGain (makeupDbPerDriveDb * driveDb));
    dsp::setTarget (tone, tonePercent * 0.01f);
    dsp::setTarget (mix, mixPercent * 0.01f);

    const float a = dsp::onePoleCoefficient (pivotHz, sampleRate);
    const float smoothing = 1.0f - a;
    const float offset = silenceOffset();
    const int numChannels = work.getNumChannels();
    auto* const* channels = work.getArrayOfWritePointers();

    // One sample of one channel; state is that channel's tone filter.
    auto shape = [smoothing, offset] (float v, float& state, float gD, float gM, float lowWeight, float highWeight, float x) noexcept
    {
        float w = dsp::tanh (v * gD - shapeOffset);
        w = (w - offset) * slopeCorrection * gM;

        const float low = state + (w - state) * smoothing;
        state = low;
        const float high = w - low;

        const float y = lowWeight * low + highWeight * high;
        return y * x + v * (1.0f - x);
    };

    const bool ramping = driveGain.isSmoothing() || makeupGain.isSmoothing() || tone.isSmoothing() || mix.isSmoothing();

    if (numChannels == 2 && ! ramping)
    {
        // The usual case: settled values, taken once, and both filter states held in locals
        // (the samples could alias the members, which would keep them in memory).
        const float gD = driveGain.getTargetValue();
        const float gM = makeupGain.getTargetValue();
        const float k = tone.getTargetValue();
        const float x = mix.getTargetValue();
        const float lowWeight = 1.0f - tiltAmount * k;
        const float highWeight = 1.0f + tiltAmount * k;

        float* left = channels[0];
        float* right = channels[1];
        float leftState = toneState[0], rightState = toneState[1];

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = shape (left[i], leftState, gD, gM, lowWeight, highWeight, x);
            right[i] = shape (right[i], rightState, gD, gM, lowWeight, highWeight, x);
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
