#pragma once

#include "DspHelpers.h"
#include "StageShape.h"

/** Switches one stage of the FX section in and out without clicks.

    A slot fades its stage over 30 ms between the dry signal (0) and the stage's output (1),
    and puts the stage to sleep once it has faded out: a sleeping stage is neither processed
    nor given its settings, and it is reset before it wakes so no stale tail comes back.
    The six slots share one dry buffer because they run one after the other. Audio thread only.
*/
class EffectSlot
{
public:
    static constexpr double fadeSeconds = 0.03;

    /** Seeds the fader from the stage's own power switch: fully in and awake, or out and asleep. */
    void prepare (double sampleRate, bool poweredOn) noexcept;

    /** Runs one block of the stage: resets it when it wakes, hands it the settings and processes
        work in place, fully wet, crossfaded with the dry signal while the fader moves, and tells
        it when it falls asleep. */
    template <typename Stage>
    void run (juce::AudioBuffer<float>& work,
              int numSamples,
              juce::AudioBuffer<float>& dryBuffer,
              bool enabled,
              Stage& stage,
              const typename Stage::Settings& settings)
    {
        static_assert (dsp::isStage<Stage>, "a slot runs stages of the one stage shape");

        const bool wasIdle = idle;

        if (! enterBlock (enabled))
        {
            if (! wasIdle)
                stage.sleep();
            return;
        }

        if (enabled && idle)
        {
            stage.reset();
            idle = false;
        }

        const bool fading = fader.isSmoothing();

        if (fading)
            keepDry (work, numSamples, dryBuffer);

        stage.process (work, numSamples, settings);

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
