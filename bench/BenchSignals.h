#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Inputs shared by the stage benchmarks.
namespace benchsignals
{
/** Two channels of seeded noise at half scale, channel 0 drawn first. */
inline juce::AudioBuffer<float> noise (int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

/** Channels of full-scale seeded noise, the voice benchmarks' sample material. */
inline juce::AudioBuffer<float> fullScaleNoise (int channels, int length)
{
    juce::Random random (11);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}
} // namespace benchsignals
