#pragma once

#include "StageShape.h"
#include "StereoReverb.h"

/** Third stage: JUCE's stereo reverb, driven by the instrument's three knobs.

    The one mix knob raises the reverb and lowers the direct sound together. juce::Reverb
    doubles its dry level internally, so with the stage on and the mix at 0 the output is the
    input at twice its level; that step is part of the sound. The freeze mode is never used.
    The reverb itself is juce::Reverb's, through StereoReverb, which gives the same samples
    faster. Audio thread only.
*/
class ReverbStage
{
public:
    /** The knobs as they stand for a block, in percent; the defaults are the knobs' own. */
    struct Settings
    {
        float sizePercent = 60.0f;
        float dampPercent = 50.0f;
        float mixPercent = 20.0f;
    };

    /** The record the knobs map to (percent values as the knobs hold them). */
    static juce::Reverb::Parameters mapParameters (float sizePercent, float dampPercent, float mixPercent) noexcept;

    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears every comb and all-pass buffer. */
    void reset() noexcept;

    /** Nothing to do asleep: reset clears the buffers before the stage is heard again. */
    void sleep() noexcept {}

    /** Takes the block's settings, then processes channels 0 (left) and 1 (right) of work in
        place. */
    void process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept;

private:
    StereoReverb reverb;
};

static_assert (dsp::isStage<ReverbStage>);
