#include "CutoffFilter.h"

#include <cmath>

CutoffFilter::LadderSettings CutoffFilter::ladderSettingsFor (float cutoffPercent, double sampleRate) noexcept
{
    const float c = cutoffPercent * 0.01f;
    const float closed = 1.0f - c;

    // In single precision on purpose: 0.45 x 44.1 kHz lands exactly on 19845 Hz.
    const float ceilingHz = 0.45f * (float) sampleRate;

    return { juce::jmin (ceilingHz, 40.0f * std::pow (500.0f, c)), 0.1f + 0.25f * closed, 1.0f + 0.8f * closed };
}

void CutoffFilter::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    juce::ignoreUnused (maximumBlockSize);
    // A new ladder: its glides start where a new instance's do, not at the old rate's cutoff.
    ladder = StereoLadder();
    ladder.prepare (sampleRate);
    appliedPercent = -1.0f;
}

void CutoffFilter::reset() noexcept { ladder.reset(); }

void CutoffFilter::applySettings (const Settings& knob) noexcept
{
    const float cutoffPercent = knob.cutoffPercent;

    // Handing the ladder the same settings again changes nothing in it, so only a moved knob
    // costs the mapping.
    if (cutoffPercent != appliedPercent)
    {
        const auto settings = ladderSettingsFor (cutoffPercent, sampleRate);
        ladder.setCutoffFrequencyHz (settings.cutoffHz);
        ladder.setResonance (settings.resonance);
        ladder.setDrive (settings.drive);
        appliedPercent = cutoffPercent;
    }
}

void CutoffFilter::process (juce::AudioBuffer<float>& work, int numSamples, const Settings& knob) noexcept
{
    applySettings (knob);
    ladder.process (work.getArrayOfWritePointers(), juce::jmin (work.getNumChannels(), 2), numSamples);
}
