#include "OutputLimiter.h"
#include "DspHelpers.h"
#include "VectorMath.h"

namespace
{
dsp::Float4 magnitude (dsp::Float4 x) noexcept { return dsp::fromBits (dsp::bitsOf (x) & 0x7fffffffu); }

float knee (float x) noexcept
{
    const float magnitude = std::abs (x);
    if (magnitude <= OutputLimiter::kneeStart)
        return x;
    return std::copysign (OutputLimiter::kneeStart
                              + OutputLimiter::kneeWidth
                                    * std::tanh ((magnitude - OutputLimiter::kneeStart) / OutputLimiter::kneeWidth),
                          x);
}

/** From frame i on, four frames at a time, while no frame's peak passes the ceiling: their
    target is 1 and the gain, settled for that target, stays as it is, so each sample is only
    scaled and bent on the knee. Returns where it stopped: at the first group with a loud frame,
    or where fewer than four frames are left. */
int limitSettled (float* left, float* right, int i, int numSamples, float gain) noexcept
{
    const auto ceiling = dsp::broadcast (OutputLimiter::ceiling);
    const auto kneeStart = dsp::broadcast (OutputLimiter::kneeStart);

    for (; i + 4 <= numSamples; i += 4)
    {
        auto l = dsp::load4 (left + i);
        auto r = dsp::load4 (right + i);
        if (dsp::anyLane ((magnitude (l) > ceiling) | (magnitude (r) > ceiling)))
            break;

        l *= gain;
        r *= gain;
        dsp::store4 (left + i, l);
        dsp::store4 (right + i, r);

        // Rare: a sample above the knee (or one that is not a number) goes the scalar way.
        if (dsp::anyLane (~((magnitude (l) <= kneeStart) & (magnitude (r) <= kneeStart))))
        {
            for (int k = i; k < i + 4; ++k)
            {
                left[k] = knee (left[k]);
                right[k] = knee (right[k]);
            }
        }
    }
    return i;
}
} // namespace

void OutputLimiter::prepare (double sampleRate, int) noexcept
{
    limiterGain = 1.0f;
    attackCoefficient = (float) dsp::smoothingCoefficient (0.0015, sampleRate);
    releaseCoefficient = (float) dsp::smoothingCoefficient (0.1, sampleRate);
}

float OutputLimiter::nextGain (float gain, float target) const noexcept
{
    const float k = gain > target ? attackCoefficient : releaseCoefficient;
    return gain + (target - gain) * k;
}

void OutputLimiter::process (juce::AudioBuffer<float>& stereo, int numSamples, const Settings&) noexcept
{
    auto* left = stereo.getWritePointer (0);
    auto* right = stereo.getWritePointer (1);

    // Settled: a frame whose target is 1 leaves the gain where it is. Once one step toward 1
    // changes nothing, none after it does until a peak passes the ceiling.
    float gain = limiterGain;
    bool settled = nextGain (gain, 1.0f) == gain;

    for (int i = 0; i < numSamples; ++i)
    {
        if (settled)
        {
            i = limitSettled (left, right, i, numSamples, gain);
            if (i == numSamples)
                break;
        }

        const float peak = juce::jmax (std::abs (left[i]), std::abs (right[i]));
        const float target = peak > ceiling ? ceiling / peak : 1.0f;
        const float next = nextGain (gain, target);
        settled = target == 1.0f && next == gain;
        gain = next;

        left[i] = knee (left[i] * gain);
        right[i] = knee (right[i] * gain);
    }

    limiterGain = gain;
}
