#include "Preamp.h"
#include "DspHelpers.h"

#include <cmath>

namespace
{
    using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    juce::dsp::AudioBlock<float> stereoBlock (juce::AudioBuffer<float>& work, int numChannels, int numSamples) noexcept
    {
        return juce::dsp::AudioBlock<float> (work)
            .getSubsetChannelBlock (0, (size_t) numChannels)
            .getSubBlock (0, (size_t) numSamples);
    }
}

float Preamp::preGainFor (float p) noexcept
{
    return juce::Decibels::decibelsToGain (16.0f * p);
}

float Preamp::postGainFor (float p) noexcept
{
    const float fadeIn = std::sin (juce::jmin (2.0f * p, 1.0f) * juce::MathConstants<float>::halfPi);
    return fadeIn * juce::Decibels::decibelsToGain (2.0f * p * p - 15.9f * p - 2.5f * (1.0f - p));
}

void Preamp::prepare (double sampleRate, int maximumBlockSize)
{
    spec = { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };

    for (auto* filter : { &lowShelf, &highShelf, &dcBlocker })
        filter->prepare (spec);

    splitCoefficient = 1.0f - std::exp (-juce::MathConstants<float>::twoPi * 250.0f / (float) sampleRate);
    splitState[0] = 0.0f;
    splitState[1] = 0.0f;

    // Seeded for the default position, not the current one: a re-prepared preamp glides from
    // there, and its shelves follow at the first block in which the knob is elsewhere.
    preGain.reset (sampleRate, rampSeconds);
    postGain.reset (sampleRate, rampSeconds);
    preGain.setCurrentAndTargetValue (preGainFor (defaultPosition));
    postGain.setCurrentAndTargetValue (postGainFor (defaultPosition));

    updateFilters (defaultPosition);
    lastMaster = defaultPosition;

    // The first coefficients change the filters' order; clearing them again here lets them
    // size their state now rather than in the first audio block.
    for (auto* filter : { &lowShelf, &highShelf, &dcBlocker })
        filter->reset();
}

void Preamp::reset() noexcept
{
    for (auto* filter : { &lowShelf, &highShelf, &dcBlocker })
        filter->reset();

    splitState[0] = 0.0f;
    splitState[1] = 0.0f;
}

void Preamp::updateFilters (float p) noexcept
{
    // Written into the shared coefficient sets rather than swapping in new ones, so a knob move
    // on the audio thread allocates nothing; the values are those of JUCE's Coefficients factories.
    *lowShelf.state = ArrayCoefficients::makeLowShelf (spec.sampleRate, 70.0f, 0.7f, juce::Decibels::decibelsToGain (0.3f * p));
    *highShelf.state = ArrayCoefficients::makeHighShelf (spec.sampleRate, 12000.0f, 0.7f, juce::Decibels::decibelsToGain (0.4f * p));
    *dcBlocker.state = ArrayCoefficients::makeHighPass (spec.sampleRate, 8.0f);
    ++filterUpdates;
}

void Preamp::process (juce::AudioBuffer<float>& work, int numSamples, float masterPercent) noexcept
{
    const float p = masterPercent * 0.01f;

    // A knob step of 0.1 does not come out as exactly 0.001 in single precision (20 to 20.1
    // gives 0.00100002), so the comparison allows for that rounding.
    if (std::abs (p - lastMaster) > filterUpdateThreshold + roundingAllowance)
        updateFilters (p);

    lastMaster = p;

    dsp::setTarget (preGain, preGainFor (p));
    dsp::setTarget (postGain, postGainFor (p));

    const int numChannels = juce::jmin (work.getNumChannels(), 2);
    auto block = stereoBlock (work, numChannels, numSamples);
    lowShelf.process (juce::dsp::ProcessContextReplacing<float> (block));
    highShelf.process (juce::dsp::ProcessContextReplacing<float> (block));

    auto* const* channels = work.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        const float gIn = preGain.getNextValue();
        const float gOut = postGain.getNextValue();

        for (int c = 0; c < numChannels; ++c)
        {
            float& s = splitState[juce::jmin (c, 1)];
            const float x = gIn * channels[c][i];

            s = s + (x - s) * splitCoefficient;
            const float low = s;
            const float high = x - s;

            // The squared term makes the low band asymmetric: even harmonics, and DC for the
            // high-pass below to take out.
            const float lo = std::tanh (0.7f * (low + 0.17f * low * low)) / 0.7f;
            const float hi = 2.0f * std::tanh (0.5f * high);

            channels[c][i] = (lo + hi) * gOut;
        }
    }

    dcBlocker.process (juce::dsp::ProcessContextReplacing<float> (block));
}
