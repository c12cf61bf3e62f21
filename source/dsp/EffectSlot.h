#pragma once

#include "DspHelpers.h"

/** Switches one stage of the FX section in and out without clicks.

    A slot fades its stage over 30 ms between the dry signal (0) and the stage's output (1),
    and puts the stage to sleep once it has faded out: a sleeping stage is neither processed
    nor given its parameters, and it is cleared before it wakes so no stale tail comes back.
    The six slots share one dry buffer because they run one after the other. Audio thread only.
*/
class EffectSlot
{
public:
    static constexpr double fadeSeconds = 0.03;

    /** Seeds the fader from the stage's own power switch: fully in and awake, or out and asleep. */
    void prepare (double sampleRate, bool poweredOn) noexcept;

    /** Runs one block. resetStage clears the stage's memory when it wakes; processStage reads its
        parameters and processes work in place, fully wet. */
    template <typename ResetStage, typename ProcessStage>
    void run (juce::AudioBuffer<float>& work, int numSamples, juce::AudioBuffer<float>& dryBuffer, bool enabled, ResetStage&& resetStage, ProcessStage&& processStage)
    {
        if (! enterBlock (enabled))
            return;

        if (enabled && idle)
        {
            resetStage();
            idle = false;
        }

        const bool fading = fader.isSmoothing();

        if (fading)
            keepDry (work, numSamples, dryBuffer);

        processStage();

        if (fading)
            crossfade (work, numSamples, dryBuffer);
    }

    bool isIdle() const noexcept { return idle; }
    float faderValue() const noexcept { return fader.getCurrentValue(); }
    bool isFading() const noexcept { return fader.isSmoothing(); }

private:
    dsp::LinearSmoothed fader;
    bool idle = true;

    /** Sets the fader's target; false when the stage is (now) asleep and must be skipped. */
    bool enterBlock (bool enabled) noexcept;

    static void keepDry (const juce::AudioBuffer<float>& work, int numSamples, juce::AudioBuffer<float>& dryBuffer);
    void crossfade (juce::AudioBuffer<float>& work, int numSamples, const juce::AudioBuffer<float>& dryBuffer) noexcept;
};
