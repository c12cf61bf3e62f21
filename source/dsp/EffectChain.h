#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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

/** The fixed chain of eight stages the voices' stereo mix passes through, in place on the work
    buffer: doubler/flanger, delay, reverb, wobble, saturation and smash (the FX section, each in
    an EffectSlot that "All FX" and its own power switch fade in and out), then the cutoff filter
    and the preamp, which are always on.

    The chain takes plain settings with every block (the layer above reads them from the
    parameters) and hands each stage that is awake its part of them. Audio thread only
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

    /** Everything the chain reads for one block; the defaults are the knobs' own. */
    struct Settings
    {
        DoublerFlanger::Settings doubler;
        StereoDelay::Settings delay; // timeMs is the knob's; with delaySync the division's time is used
        ReverbStage::Settings reverb;
        Wobble::Settings wobble; // rateHz is the knob's; with wobbleSync the division's rate is used
        Saturator::Settings saturator;
        Smash::Settings smash;
        CutoffFilter::Settings cutoff;
        Preamp::Settings preamp;

        /** Each FX stage's own power switch, in slot order; "All FX" switches all six. */
        std::array<bool, numSlots> power { true, true, true, true, true, true };
        bool allFx = true;

        /** Tempo sync: the note division comes from the knob's normalised position (0..1). */
        bool delaySync = false, wobbleSync = false;
        float delayTimePosition = 0.0f, wobbleRatePosition = 0.0f;
        double bpm = 120.0; // the host tempo, already clamped to 20..300
    };

    EffectChain() = default;

    /** Sizes the buffers, seeds each slot from its stage's power switch in settings and prepares
        all eight stages. At a rate the instrument does not play at (dsp::playsAtSampleRate) the
        stages run at the nearest it does and the chain's output is silence. Allocates. */
    void prepare (double sampleRate, int maximumBlockSize, const Settings& settings);

    /** Runs the chain over the first numSamples of work's two channels. */
    void process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings);

    /** Stages 1 to 6 alone, as process runs them; the always-on cutoff and preamp follow there. */
    void processFxSection (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings);

    /** Called by the voice engine for every note-on with a velocity above 0, at the note's
        sample position in the block the chain processes next. */
    void noteStarted (int samplePosition = 0) noexcept;

    const EffectSlot& getSlot (int index) const noexcept { return slots[(size_t) index]; }
    const DoublerFlanger& getDoubler() const noexcept { return doubler; }
    const StereoDelay& getDelay() const noexcept { return delay; }
    const Wobble& getWobble() const noexcept { return wobble; }

private:
    /** Clears the block when any of its samples is not finite; true when it did. */
    bool silenceIfNotFinite (juce::AudioBuffer<float>& work, int numSamples) noexcept;
    bool spoiltBlock = false; // a stage went bad in this block: it leaves the chain silent
    bool silentRate = false; // prepared at a rate the instrument does not play at

    /** Runs one FX stage in its slot, and resets it should its output not be a number. */
    template <typename Stage>
    void runSlot (SlotIndex index,
                  Stage& stage,
                  const typename Stage::Settings& stageSettings,
                  juce::AudioBuffer<float>& work,
                  int numSamples,
                  const Settings& settings);

    /** The delay's and the wobble's settings with the tempo-synced time or rate resolved. */
    static StereoDelay::Settings syncedDelay (const Settings& settings) noexcept;
    static Wobble::Settings syncedWobble (const Settings& settings) noexcept;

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
