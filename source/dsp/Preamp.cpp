#include "Preamp.h"
#include "DspHelpers.h"
#include "VectorMath.h"

#include <cmath>

namespace
{
    using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    constexpr int chunkSize = 64;

    /** A second-order juce::dsp::IIR::Filter<float>, its very operations, on one sample. */
    struct Biquad
    {
        float b0, b1, b2, a1, a2;

        explicit Biquad (const juce::dsp::IIR::Coefficients<float>& coefficients) noexcept
        {
            jassert (coefficients.getFilterOrder() == 2);
            const float* c = coefficients.getRawCoefficients();
            b0 = c[0];
            b1 = c[1];
            b2 = c[2];
            a1 = c[3];
            a2 = c[4];
        }

        float process (float input, float* state) const noexcept
        {
            const float output = (input * b0) + state[0];
            state[0] = (input * b1) - (output * a1) + state[1];
            state[1] = (input * b2) - (output * a2);
            return output;
        }
    };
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
    reset();
}

void Preamp::reset() noexcept
{
    for (auto* filter : { &lowShelf, &highShelf, &dcBlocker })
        filter->reset();

    for (auto* state : { &lowShelfState, &highShelfState, &dcBlockerState })
        for (auto& channel : *state)
            channel[0] = channel[1] = 0.0f;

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
    auto* const* channels = work.getArrayOfWritePointers();

    if (numChannels == 2)
        processChannels<2> (channels, numSamples);
    else if (numChannels == 1)
        processChannels<1> (channels, numSamples);
    else
        for (int i = 0; i < numSamples; ++i)
        {
            preGain.getNextValue();
            postGain.getNextValue();
        }
}

template <size_t numChannels>
void Preamp::processChannels (float* const* channels, int numSamples) noexcept
{
    const Biquad low (*lowShelf.state), high (*highShelf.state), dc (*dcBlocker.state);

    // The filters' memory in locals for the block, so it stays in registers (the samples could
    // alias the members).
    float lowState[numChannels][2], highState[numChannels][2], dcState[numChannels][2], split[numChannels];
    for (size_t c = 0; c < numChannels; ++c)
    {
        for (int k = 0; k < 2; ++k)
        {
            lowState[c][k] = lowShelfState[c][k];
            highState[c][k] = highShelfState[c][k];
            dcState[c][k] = dcBlockerState[c][k];
        }
        split[c] = splitState[c];
    }

    // In chunks: the shelves, the gains and the 250 Hz split sample by sample, then the
    // saturators four samples at a time, then the DC blocker.
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = juce::jmin (chunkSize, numSamples - start);
        alignas (16) float lowArgument[numChannels][chunkSize] {}, highArgument[numChannels][chunkSize] {}, outputGain[chunkSize] {};

        for (int i = 0; i < n; ++i)
        {
            const float gIn = preGain.getNextValue();
            outputGain[i] = postGain.getNextValue();

            for (size_t c = 0; c < numChannels; ++c)
            {
                const float shelved = high.process (low.process (channels[c][start + i], lowState[c]), highState[c]);
                float& s = split[c];
                const float x = gIn * shelved;

                s = s + (x - s) * splitCoefficient;
                const float lowBand = s;
                const float highBand = x - s;

                // The squared term makes the low band asymmetric: even harmonics, and DC for the
                // high-pass below to take out.
                lowArgument[c][i] = 0.7f * (lowBand + 0.17f * lowBand * lowBand);
                highArgument[c][i] = 0.5f * highBand;
            }
        }

        for (size_t c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < n; i += 4)
            {
                const auto lo = dsp::tanhf (dsp::load4 (&lowArgument[c][i])) / 0.7f;
                const auto hi = 2.0f * dsp::tanhf (dsp::load4 (&highArgument[c][i]));
                dsp::store4 (&lowArgument[c][i], (lo + hi) * dsp::load4 (&outputGain[i]));
            }
        }

        for (int i = 0; i < n; ++i)
            for (size_t c = 0; c < numChannels; ++c)
                channels[c][start + i] = dc.process (lowArgument[c][i], dcState[c]);
    }

    // What JUCE's filters do to their memory at the end of every block.
    for (size_t c = 0; c < numChannels; ++c)
    {
        for (int k = 0; k < 2; ++k)
        {
            juce::dsp::util::snapToZero (lowState[c][k]);
            juce::dsp::util::snapToZero (highState[c][k]);
            juce::dsp::util::snapToZero (dcState[c][k]);
            lowShelfState[c][k] = lowState[c][k];
            highShelfState[c][k] = highState[c][k];
            dcBlockerState[c][k] = dcState[c][k];
        }
        splitState[c] = split[c];
    }
}
