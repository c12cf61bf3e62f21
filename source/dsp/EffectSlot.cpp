/*
 * Decides per block whether a stage runs and blends it with its input: while the fader moves,
 * keepDry must copy the input before the stage overwrites it, so crossfade can mix the two.
 */
#include "EffectSlot.h"

void EffectSlot::prepare (double sampleRate, bool poweredOn) noexcept
{
    fader.reset (sampleRate, fadeSeconds);
    fader.setCurrentAndTargetValue (poweredOn ? 1.0f : 0.0f);
    idle = ! poweredOn;
}

bool EffectSlot::enterBlock (bool enabled) noexcept
{
    if (enabled)
    {
        fader.setTargetValue (1.0f);
        // Leaves idle set, so run can tell that the stage is waking and reset it.
        return true;
    }

    fader.setTargetValue (0.0f);

    // Only crossfade advances the fader, so sleep waits for a later block: at 48 kHz the
    // 1440-sample fade ends in the third 512-sample block, and the fourth is skipped.
    if (! fader.isSmoothing() && fader.getCurrentValue() < 0.001f)
    {
        idle = true;
        return false;
    }

    return true;
}

void EffectSlot::keepDry (const juce::AudioBuffer<float>& work, int numSamples, juce::AudioBuffer<float>& dryBuffer)
{
    // Keeps the memory when the block is shorter; grows only past the longest block so far.
    dryBuffer.setSize (2, numSamples, false, false, true);

    for (int channel = 0; channel < 2; ++channel)
        dryBuffer.copyFrom (channel, 0, work, channel, 0, numSamples);
}

void EffectSlot::crossfade (juce::AudioBuffer<float>& work,
                            int numSamples,
                            const juce::AudioBuffer<float>& dryBuffer) noexcept
{
    auto* left = work.getWritePointer (0);
    auto* right = work.getWritePointer (1);
    const auto* dryLeft = dryBuffer.getReadPointer (0);
    const auto* dryRight = dryBuffer.getReadPointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        // Stepped once per frame, not per channel, so both sides share one weight.
        const float v = fader.getNextValue();
        left[i] = (1.0f - v) * dryLeft[i] + v * left[i];
        right[i] = (1.0f - v) * dryRight[i] + v * right[i];
    }
}
