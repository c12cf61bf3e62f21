/*
 * Turns the three percent knobs into reverb parameters afresh each block, then runs the reverb,
 * which holds all state between blocks.
 */
#include "ReverbStage.h"

juce::Reverb::Parameters ReverbStage::mapParameters (float sizePercent, float dampPercent, float mixPercent) noexcept
{
    juce::Reverb::Parameters p;
    p.roomSize = sizePercent * 0.01f;
    p.damping = dampPercent * 0.01f;
    // Mix 20 gives wet 0.07 and dry 0.95; mix 100 gives 0.35 and 0.75, so direct sound always
    // remains.
    p.wetLevel = mixPercent * 0.01f * 0.35f;
    p.dryLevel = 1.0f - mixPercent * 0.01f * 0.25f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    return p;
}

void ReverbStage::prepare (double sampleRate, int) { reverb.restart (sampleRate); }

void ReverbStage::reset() noexcept { reverb.reset(); }

void ReverbStage::process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept
{
    reverb.setParameters (mapParameters (settings.sizePercent, settings.dampPercent, settings.mixPercent));
    // Needs at least two channels: channel 1 is fetched unconditionally.
    reverb.processStereo (work.getWritePointer (0), work.getWritePointer (1), numSamples);
}
