#include "EffectChain.h"
#include "PluginProcessor.h"

namespace
{
std::atomic<float>* rawValue (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* value = state.getRawParameterValue (id);
    jassert (value != nullptr);
    return value;
}

float read (const std::atomic<float>* value) noexcept
{
    return value->load (std::memory_order_relaxed);
}

bool switchOn (const std::atomic<float>* value) noexcept
{
    return isOn (read (value));
}

/** True when the first numSamples of work's two channels hold only finite numbers. */
bool allFinite (const juce::AudioBuffer<float>& work, int numSamples) noexcept
{
    // x * 0 is 0 for every finite x and NaN for the rest; four sums keep the adds apart.
    float probe[4] = {};
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* x = work.getReadPointer (channel);
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
            for (int k = 0; k < 4; ++k)
                probe[k] += x[i + k] * 0.0f;
        for (; i < numSamples; ++i)
            probe[0] += x[i] * 0.0f;
    }
    return probe[0] + probe[1] + probe[2] + probe[3] == 0.0f;
}
} // namespace

bool EffectChain::silenceIfNotFinite (juce::AudioBuffer<float>& work, int numSamples) noexcept
{
    if (allFinite (work, numSamples))
        return false;

    work.clear (0, numSamples);
    spoiltBlock = true;
    return true;
}

EffectChain::ParameterReferences::ParameterReferences (juce::AudioProcessorValueTreeState& state)
    : fdMode (rawValue (state, ParamIDs::fdMode)), fdManual (rawValue (state, ParamIDs::fdManual)), fdWidth (rawValue (state, ParamIDs::fdWidth)), fdSpeed (rawValue (state, ParamIDs::fdSpeed)), fdRegen (rawValue (state, ParamIDs::fdRegen)), fdMix (rawValue (state, ParamIDs::fdMix)), fdPower (rawValue (state, ParamIDs::fdPower)), dlTime (rawValue (state, ParamIDs::dlTime)), dlFb (rawValue (state, ParamIDs::dlFb)), dlMix (rawValue (state, ParamIDs::dlMix)), dlPower (rawValue (state, ParamIDs::dlPower)), dlSync (rawValue (state, ParamIDs::dlSync)), rvSize (rawValue (state, ParamIDs::rvSize)), rvDamp (rawValue (state, ParamIDs::rvDamp)), rvMix (rawValue (state, ParamIDs::rvMix)), rvPower (rawValue (state, ParamIDs::rvPower)), wbRate (rawValue (state, ParamIDs::wbRate)), wbDepth (rawValue (state, ParamIDs::wbDepth)), wbShape (rawValue (state, ParamIDs::wbShape)), wbPower (rawValue (state, ParamIDs::wbPower)), wbSync (rawValue (state, ParamIDs::wbSync)), stDrive (rawValue (state, ParamIDs::stDrive)), stTone (rawValue (state, ParamIDs::stTone)), stMix (rawValue (state, ParamIDs::stMix)), stPower (rawValue (state, ParamIDs::stPower)), mbOn (rawValue (state, ParamIDs::mbOn)), allFx (rawValue (state, ParamIDs::allFx)), master (rawValue (state, ParamIDs::master)), cutoff (rawValue (state, ParamIDs::cutoff)), dlTimeKnob (state.getParameter (ParamIDs::dlTime)), wbRateKnob (state.getParameter (ParamIDs::wbRate))
{
    jassert (dlTimeKnob != nullptr && wbRateKnob != nullptr);
}

EffectChain::EffectChain (juce::AudioProcessorValueTreeState& state)
    : params (state) {}

std::array<std::atomic<float>*, EffectChain::numSlots> EffectChain::powerSwitches() const noexcept
{
    return { params.fdPower, params.dlPower, params.rvPower, params.wbPower, params.stPower, params.mbOn };
}

void EffectChain::prepare (double sampleRate, int maximumBlockSize)
{
    dryBuffer.setSize (2, maximumBlockSize, false, true, false);

    // "All FX" is deliberately not consulted: with it off, a powered stage fades out from here.
    const auto power = powerSwitches();
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].prepare (sampleRate, switchOn (power[i]));

    doubler.prepare (sampleRate);
    delay.prepare (sampleRate);
    reverb.prepare (sampleRate);
    wobble.prepare (sampleRate);
    saturator.prepare (sampleRate);
    smash.prepare (sampleRate, maximumBlockSize);
    cutoffFilter.prepare (sampleRate, maximumBlockSize);
    preamp.prepare (sampleRate, maximumBlockSize);
}

void EffectChain::process (juce::AudioBuffer<float>& work, int numSamples, double bpm)
{
    processFxSection (work, numSamples, bpm);

    // A stage whose output is not a number (no setting leads there; a state gone bad would) is
    // cleared and its block silenced, so the output is finite again by the next block.
    cutoffFilter.process (work, numSamples, { read (params.cutoff) });
    if (silenceIfNotFinite (work, numSamples))
        cutoffFilter.reset();

    preamp.process (work, numSamples, { read (params.master) });
    if (silenceIfNotFinite (work, numSamples))
        preamp.reset();

    // The stages after the bad one ran on silence, keeping their tails; the block stays silent.
    if (spoiltBlock)
        work.clear (0, numSamples);
}

void EffectChain::processFxSection (juce::AudioBuffer<float>& work, int numSamples, double bpm)
{
    jassert (work.getNumChannels() >= 2 && numSamples <= work.getNumSamples());

    const bool fxOn = switchOn (params.allFx);
    const auto power = powerSwitches();

    // What the voices hand over is screened too: nothing that is not a number enters a stage.
    spoiltBlock = false;
    silenceIfNotFinite (work, numSamples);

    for (size_t i = 0; i < slots.size(); ++i)
    {
        const auto slot = (SlotIndex) i;
        slots[i].run (
            work,
            numSamples,
            dryBuffer,
            fxOn && switchOn (power[i]),
            [this, slot]
            { resetStage (slot); },
            [&, slot]
            { processStage (slot, work, numSamples, bpm); });

        if (! slots[i].isIdle() && silenceIfNotFinite (work, numSamples))
            resetStage (slot);
    }

    // An asleep wobble did not take this block's note starts; its countdown waits for it.
    wobble.applyPendingRestarts();

    if (spoiltBlock)
        work.clear (0, numSamples);
}

void EffectChain::resetStage (SlotIndex slot) noexcept
{
    switch (slot)
    {
        case doublerSlot:
            doubler.reset();
            break;
        case delaySlot:
            delay.reset();
            break;
        case reverbSlot:
            reverb.reset();
            break;
        case wobbleSlot:
            wobble.reset();
            break;
        case saturationSlot:
            saturator.reset();
            break;
        case smashSlot:
            smash.reset();
            break;
        case numSlots:
            break;
    }
}

void EffectChain::processStage (SlotIndex slot, juce::AudioBuffer<float>& work, int numSamples, double bpm) noexcept
{
    switch (slot)
    {
        case doublerSlot:
            doubler.process (work, numSamples, { read (params.fdManual), read (params.fdWidth), read (params.fdSpeed), read (params.fdRegen), read (params.fdMix), switchOn (params.fdMode) });
            break;

        case delaySlot:
            delay.process (work,
                           numSamples,
                           { StereoDelay::effectiveTimeMs (read (params.dlTime), switchOn (params.dlSync), params.dlTimeKnob->getValue(), bpm),
                             read (params.dlFb),
                             read (params.dlMix) });
            break;

        case reverbSlot:
            reverb.process (work, numSamples, { read (params.rvSize), read (params.rvDamp), read (params.rvMix) });
            break;

        case wobbleSlot:
            wobble.process (work,
                            numSamples,
                            { Wobble::effectiveRateHz (read (params.wbRate), switchOn (params.wbSync), params.wbRateKnob->getValue(), bpm),
                              read (params.wbDepth),
                              read (params.wbShape) });
            break;

        case saturationSlot:
            saturator.process (work, numSamples, { read (params.stDrive), read (params.stTone), read (params.stMix) });
            break;

        case smashSlot:
            smash.process (work, numSamples, {});
            break;

        case numSlots:
            break;
    }
}

void EffectChain::noteStarted (int samplePosition) noexcept
{
    wobble.noteStarted (samplePosition);
}

void KettlewaxAudioProcessor::prepareEffectChain (double sampleRate, int maximumBlockSize)
{
    effectChain.prepare (sampleRate, maximumBlockSize);
}

void KettlewaxAudioProcessor::processEffectChain (juce::AudioBuffer<float>& work, int numSamples, double bpm)
{
    effectChain.process (work, numSamples, bpm);
}
