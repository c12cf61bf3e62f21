#pragma once

#include <juce_dsp/juce_dsp.h>

#include "StageShape.h"
#include "StereoLadder.h"

/** The always-on "Cutoff" stage: JUCE's 24 dB/octave ladder low-pass. The knob sets the cutoff
    on an exponential scale from 40 Hz to 20 kHz (capped at 0.45 x the sample rate) and, as it
    closes, raises the resonance and the drive. Audio thread only; works on channels 0 and 1.

    process() takes the knob as the `cutoff` parameter holds it: 0..100, default 100. */
class CutoffFilter
{
public:
    /** The knob as it stands for a block. */
    struct Settings
    {
        float cutoffPercent = 100.0f;
    };

    /** What the ladder is given for one knob position. */
    struct LadderSettings
    {
        float cutoffHz;
        float resonance;
        float drive;
    };

    /** The ladder settings for a knob position (0..100) at a sample rate. */
    static LadderSettings ladderSettingsFor (float cutoffPercent, double sampleRate) noexcept;

    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the ladder's state. The chain never puts this stage to sleep, so it only needs
        this through prepare(). */
    void reset() noexcept;

    /** The chain never puts this stage to sleep; there is nothing to do. */
    void sleep() noexcept {}

    /** Hands the knob's settings to the ladder (only when the knob moved) and filters work in
        place over numSamples. The ladder smooths cutoff and resonance changes itself. */
    void process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept;

    /** As process() on two channels of input, but hands each frame's two outputs to
        output (int frame, dsp::Float4 outputs), channel c in lane c, instead of writing them back, so that the next
        stage can work in the same pass (StereoLadder::run). */
    template <typename Output>
    __attribute__ ((always_inline)) void
        processFrames (const float* const* input, int numSamples, const Settings& settings, Output&& output) noexcept
    {
        applySettings (settings);
        ladder.run<2> (input, numSamples, output);
    }

private:
    void applySettings (const Settings& settings) noexcept;

    StereoLadder ladder; // juce::dsp::LadderFilter<float>'s model, both channels in one pass
    double sampleRate = 44100.0;
    float appliedPercent = -1.0f; // none applied yet
};

static_assert (dsp::isStage<CutoffFilter>);
