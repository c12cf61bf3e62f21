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
}
