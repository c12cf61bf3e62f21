#pragma once

#include "support/TestHelpers.h"

#include <cmath>
#include <vector>

// Signals and set-ups shared by the chain's tests.
namespace chaintest
{
/** Seeded uniform noise in -amplitude..amplitude, the same for every run. */
inline std::vector<float> noise (int length, float amplitude, juce::int64 seed = 1234)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) length);
    for (auto& x : out)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return out;
}

/** Two channels of seeded uniform noise, channel 0 drawn first. */
inline juce::AudioBuffer<float> noiseBuffer (int numSamples, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

/** The largest difference between two stereo buffers over a's length. */
inline float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

/** Amplitude of the component at hz over [from, to), by correlation with sine and cosine. */
inline double amplitudeAt (const juce::AudioBuffer<float>& buffer,
                           int channel,
                           double hz,
                           int from,
                           int to,
                           double rate = 48000.0)
{
    double s = 0.0, c = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * hz * i / rate;
        s += buffer.getSample (channel, i) * std::sin (phase);
        c += buffer.getSample (channel, i) * std::cos (phase);
    }
    return 2.0 * std::sqrt (s * s + c * c) / (to - from);
}

inline std::vector<float> sine (int length, double hz, double sampleRate, float amplitude)
{
    std::vector<float> out ((size_t) length);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / sampleRate);
    return out;
}

/** A two-channel buffer holding left and right (right defaults to left). */
inline juce::AudioBuffer<float> stereo (const std::vector<float>& left, const std::vector<float>& right = {})
{
    const auto& r = right.empty() ? left : right;
    juce::AudioBuffer<float> buffer (2, (int) left.size());
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, left[(size_t) i]);
        buffer.setSample (1, i, r[(size_t) i]);
    }
    return buffer;
}

inline juce::AudioBuffer<float> silence (int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    return buffer;
}

/** Every parameter back at its default, whatever the start-up preset set. */
inline void setAllDefaults (KettlewaxAudioProcessor& processor)
{
    for (auto& spec : parameterTable())
        testhelpers::setParameter (processor, spec.id, spec.defaultValue);
}

/** Sets every power switch of the FX section. */
inline void setAllStagePower (KettlewaxAudioProcessor& processor, bool on)
{
    for (auto* id : ParamIDs::stagePowers)
        testhelpers::setParameter (processor, id, on ? 1.0f : 0.0f);
}

/** The chain's settings as the processor's parameters stand, at the given tempo. */
inline EffectChain::Settings chainSettings (KettlewaxAudioProcessor& processor, double bpm = 120.0)
{
    return partsOf (processor).chainParameters.read (bpm);
}

/** Runs the processor's chain over buffer in blocks of blockSize (the last one shorter), in
    place, reading the settings from its parameters for every block. */
inline void
    runChain (KettlewaxAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize, double bpm = 120.0)
{
    auto& chain = partsOf (processor).effectChain;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, buffer, c, start, n);
        chain.process (block, n, chainSettings (processor, bpm));
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, start, block, c, 0, n);
    }
}

inline float peak (const juce::AudioBuffer<float>& buffer, int start = 0, int length = -1)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;
    return juce::jmax (buffer.getMagnitude (0, start, length), buffer.getMagnitude (1, start, length));
}

inline double energy (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = start; i < start + length; ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
    return sum;
}
} // namespace chaintest
