#include "OutputLimiter.h"
#include "DspHelpers.h"

void OutputLimiter::prepare (double sampleRate, int) noexcept
{
    limiterGain = 1.0f;
    attackCoefficient = (float) dsp::smoothingCoefficient (0.0015, sampleRate);
    releaseCoefficient = (float) dsp::smoothingCoefficient (0.1, sampleRate);
}

void OutputLimiter::process (juce::AudioBuffer<float>& stereo, int numSamples, const Settings&) noexcept
{
    auto* left = stereo.getWritePointer (0);
    auto* right = stereo.getWritePointer (1);

    auto knee = [] (float x) noexcept
    {
        const float magnitude = std::abs (x);
        if (magnitude <= kneeStart)
            return x;
        return std::copysign (kneeStart + kneeWidth * std::tanh ((magnitude - kneeStart) / kneeWidth), x);
    };

    for (int i = 0; i < numSamples; ++i)
    {
        const float peak = juce::jmax (std::abs (left[i]), std::abs (right[i]));
        const float target = peak > ceiling ? ceiling / peak : 1.0f;
        const float k = limiterGain > target ? attackCoefficient : releaseCoefficient;
        limiterGain += (target - limiterGain) * k;

        left[i] = knee (left[i] * limiterGain);
        right[i] = knee (right[i] * limiterGain);
    }
}
