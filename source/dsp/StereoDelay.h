#pragma once

#include "StageShape.h"
#include "DspHelpers.h"

#include <vector>

/** Second stage: a stereo echo with one 2.2 s line per channel, both at the same time, and a
    100 Hz..8 kHz band in the feedback path. The heard echo is the raw read of the line, mixed in
    with dry gain 1 - mix/2 and echo gain mix.

    The time glides over 80 ms (moving it bends the echoes' pitch), feedback and mix over 30 ms.
    Settings arrive with every block in the knobs' units. Audio thread only.
*/
class StereoDelay
{
public:
    static constexpr float minimumTimeMs = 10.0f, maximumTimeMs = 2000.0f;

    /** The knobs as they stand for a block; the defaults are the knobs' own. */
    struct Settings
    {
        float timeMs = 350.0f; // clamped to 10..2000; see effectiveTimeMs for the synced time
        float feedbackPercent = 40.0f; // clamped to 95
        float mixPercent = 25.0f;
    };

    StereoDelay();

    /** The delay time a block uses: the time knob in milliseconds, or with sync on the note
        division its position selects at the given tempo; clamped to 10..2000 ms either way. */
    static float effectiveTimeMs (float knobMs, bool syncOn, float knobPosition, double bpm) noexcept;

    /** Sizes and clears the lines; the time keeps its target, feedback and mix are seeded with
        the knobs' defaults. Allocates. */
    void prepare (double newSampleRate, int maximumBlockSize);

    /** Clears both lines and all four filter states; the glides keep their values. */
    void reset() noexcept;

    /** Nothing to do asleep: reset clears the lines before the stage is heard again. */
    void sleep() noexcept {}

    /** Takes the block's settings, then processes channels 0 and 1 of work in place. */
    void process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept;

    int getLineSize() const noexcept { return lineSize; }
    const std::vector<float>& getLine (int channel) const noexcept { return lines[(size_t) channel]; }
    float getTimeTargetMs() const noexcept { return timeMs.getTargetValue(); }
    float getCurrentTimeMs() const noexcept { return timeMs.getCurrentValue(); }

private:
    void applySettings (const Settings& settings) noexcept;
    inline void render (juce::AudioBuffer<float>& work, int numSamples) noexcept;

    double sampleRate = 48000.0;
    std::vector<float> lines[2];
    int lineSize = 0;
    int writeIndex = 0;
    float toneState[2] {}, bassState[2] {};

    dsp::LinearSmoothed timeMs, feedback, mix;
};

static_assert (dsp::isStage<StereoDelay>);
