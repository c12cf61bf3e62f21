#pragma once

#include "StageShape.h"
#include "DspHelpers.h"

#include <array>
#include <vector>

/** Fourth stage: a pitch vibrato, both channels read from a short delay line whose length a sine
    LFO sweeps between 3 ms and 3 + 32 * depth ms. Fully wet, so it adds 3 + 16 * depth ms of
    latency even with no swing.

    After each note-on the swing can be held back for an onset delay (the "Wobble Delay" knob):
    it shrinks toward 0 with a 25 ms time constant until the delay has passed, then grows back
    with a 200 ms time constant. noteStarted is called by the voice engine, from inside the same
    audio callback, whether or not the stage is asleep. Audio thread only.
*/
class Wobble
{
public:
    static constexpr double minimumRateHz = 0.05, maximumRateHz = 20.0;

    /** The knobs as they stand for a block; the defaults are the knobs' own. */
    struct Settings
    {
        float rateHz = 2.0f; // see effectiveRateHz for the synced rate
        float depthPercent = 50.0f;
        float onsetDelayMs = 0.0f; // the "Wobble Delay" knob; later note starts use it
    };

    /** The rate a block uses: the rate knob in hertz, or with sync on one cycle per note division
        that its position selects at the given tempo, clamped to 0.05..20 Hz. */
    static float effectiveRateHz (float knobHz, bool syncOn, float knobPosition, double bpm) noexcept;

    /** Sizes the lines (100 ms plus 8 samples), clears them, restarts the LFO and the onset
        envelope and seeds the glides with the knobs' defaults. Allocates. */
    void prepare (double newSampleRate, int maximumBlockSize);

    /** Clears both lines; the first sample after it jumps straight to the target delay. */
    void reset() noexcept;

    /** Nothing to do asleep: note starts still arrive and wait in applyPendingRestarts. */
    void sleep() noexcept {}

    /** Restarts the onset delay (when it is 5 ms or longer) at samplePosition of the block the
        next process call handles, so the restart lands on the note's own sample. */
    void noteStarted (int samplePosition = 0) noexcept;

    /** Takes the block's settings, then processes channels 0 and 1 of work in place. */
    void process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept;

    /** Applies the restarts of a block the stage did not process (asleep): the countdown only
        runs while it processes, so they all land at once. */
    void applyPendingRestarts() noexcept;

    int getLineSize() const noexcept { return lineSize; }
    float getEnvelope() const noexcept { return envelope; }
    /** The countdown now, or after a note start still waiting for its sample, as that note
        starts it. */
    int getOnsetCountdown() const noexcept
    {
        return numPendingRestarts > 0 ? pendingRestarts[(size_t) numPendingRestarts - 1].countdown : onsetCountdown;
    }
    float getSmoothedDelay() const noexcept { return smoothedDelay; }
    float getRateTargetHz() const noexcept { return rateHz.getTargetValue(); }

private:
    double sampleRate = 48000.0;
    std::vector<float> lines[2];
    int lineSize = 0;
    int writeIndex = 0;

    dsp::LinearSmoothed rateHz, depth;
    float lfoPhase = 0.0f;
    float smoothedDelay = -1.0f;
    float envelope = 1.0f;
    float onsetDelayMs = 0.0f;
    int onsetCountdown = 0;

    // Onset restarts of the coming block, in block order; a block with more note-ons than this
    // keeps the latest in the last entry.
    struct Restart
    {
        int position, countdown;
    };
    static constexpr int maxPendingRestarts = 32;
    std::array<Restart, maxPendingRestarts> pendingRestarts {};
    int numPendingRestarts = 0;

    void applySettings (const Settings& settings) noexcept;
    void processStretch (juce::AudioBuffer<float>& work, int startSample, int numSamples) noexcept;
    inline void renderStretch (juce::AudioBuffer<float>& work, int startSample, int numSamples) noexcept;
};

static_assert (dsp::isStage<Wobble>);
