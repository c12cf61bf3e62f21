#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "EffectSlot.h"
#include "DoublerFlanger.h"
#include "StereoDelay.h"
#include "ReverbStage.h"
#include "Wobble.h"
#include "Saturator.h"
#include "Smash.h"
#include "CutoffFilter.h"
#include "Preamp.h"

#include <array>
#include <atomic>

/** The fixed chain of eight stages the voices' stereo mix passes through, in place on the work
    buffer: doubler/flanger, delay, reverb, wobble, saturation and smash (the FX section, each in
    an EffectSlot that "All FX" and its own power switch fade in and out), then the cutoff filter
    and the preamp, which are always on.

    The chain is the one place that reads the parameter tree: once per block, through raw-value
    pointers looked up at construction, and only for stages that are awake. Audio thread only
    (noteStarted is called from inside the same callback).

    Should a stage ever put out something that is not a number, its memory is cleared and the
    block becomes silence; the next block is finite again.
*/
class EffectChain
{
public:
    enum SlotIndex
    {
        doublerSlot = 0,
        delaySlot,
        reverbSlot,
        wobbleSlot,
        saturationSlot,
        smashSlot,
        numSlots
    };

    explicit EffectChain (juce::AudioProcessorValueTreeState& state);

    /** Sizes the buffers, seeds each slot from its stage's power switch and prepares all eight
        stages. Allocates. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Runs the chain over the first numSamples of work's two channels; bpm is the host tempo
        (already clamped to 20..300) that the synced delay and wobble follow. */
    void process (juce::AudioBuffer<float>& work, int numSamples, double bpm);

    /** Stages 1 to 6 alone, as process runs them; the always-on cutoff and preamp follow there. */
    void processFxSection (juce::AudioBuffer<float>& work, int numSamples, double bpm);

    /** Called by the voice engine for every note-on with a velocity above 0, at the note's
        sample position in the block the chain processes next. */
    void noteStarted (int samplePosition = 0) noexcept;

    const EffectSlot& getSlot (int index) const noexcept { return slots[(size_t) index]; }
    const DoublerFlanger& getDoubler() const noexcept { return doubler; }
    const StereoDelay& getDelay() const noexcept { return delay; }
    const Wobble& getWobble() const noexcept { return wobble; }

private:
    struct ParameterReferences
    {
        explicit ParameterReferences (juce::AudioProcessorValueTreeState& state);

        std::atomic<float>* fdMode;
        std::atomic<float>* fdManual;
        std::atomic<float>* fdWidth;
        std::atomic<float>* fdSpeed;
        std::atomic<float>* fdRegen;
        std::atomic<float>* fdMix;
        std::atomic<float>* fdPower;
        std::atomic<float>* dlTime;
        std::atomic<float>* dlFb;
        std::atomic<float>* dlMix;
        std::atomic<float>* dlPower;
        std::atomic<float>* dlSync;
        std::atomic<float>* rvSize;
        std::atomic<float>* rvDamp;
        std::atomic<float>* rvMix;
        std::atomic<float>* rvPower;
        std::atomic<float>* wbRate;
        std::atomic<float>* wbDepth;
        std::atomic<float>* wbShape;
        std::atomic<float>* wbPower;
        std::atomic<float>* wbSync;
        std::atomic<float>* stDrive;
        std::atomic<float>* stTone;
        std::atomic<float>* stMix;
        std::atomic<float>* stPower;
        std::atomic<float>* mbOn;
        std::atomic<float>* allFx;
        std::atomic<float>* master;
        std::atomic<float>* cutoff;

        // The sync modes pick a division by knob position, which only the parameter object knows.
        juce::RangedAudioParameter* dlTimeKnob;
        juce::RangedAudioParameter* wbRateKnob;
    };

    /** Clears the block when any of its samples is not finite; true when it did. */
    bool silenceIfNotFinite (juce::AudioBuffer<float>& work, int numSamples) noexcept;
    bool spoiltBlock = false; // a stage went bad in this block: it leaves the chain silent

    /** The slot's reset operation: clears the stage's memory when it wakes. */
    void resetStage (SlotIndex slot) noexcept;

    /** The slot's process operation: hands the stage its parameters, then processes work. */
    void processStage (SlotIndex slot, juce::AudioBuffer<float>& work, int numSamples, double bpm) noexcept;

    /** The power switch of each slot's stage, in slot order. */
    std::array<std::atomic<float>*, numSlots> powerSwitches() const noexcept;

    ParameterReferences params;

    juce::AudioBuffer<float> dryBuffer;
    std::array<EffectSlot, numSlots> slots;

    DoublerFlanger doubler;
    StereoDelay delay;
    ReverbStage reverb;
    Wobble wobble;
    Saturator saturator;
    Smash smash;
    CutoffFilter cutoffFilter;
    Preamp preamp;

    JUCE_DECLARE_NON_COPYABLE (EffectChain)
};
