#include "EffectChain.h"
#include "CutoffPreampPass.h"
#include "VectorMath.h"

#include <cstdint>
#include <cstring>

namespace
{
/** True when the first numSamples of work's two channels hold only finite numbers. */
bool allFinite (const juce::AudioBuffer<float>& work, int numSamples) noexcept
{
    // x * 0 is +0 or -0 for every finite x and NaN for the rest, so the bits of the products,
    // or'ed together, have more than the sign set only when something was not finite. The or
    // waits on nothing, so sixteen samples go at a time with no chain between them.
    dsp::UInt4 bits[4] = {};
    std::uint32_t tail = 0;
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* x = work.getReadPointer (channel);
        int i = 0;
        for (; i + 16 <= numSamples; i += 16)
            for (int k = 0; k < 4; ++k)
                bits[k] |= dsp::bitsOf (dsp::load4 (x + i + 4 * k) * 0.0f);
        for (; i + 4 <= numSamples; i += 4)
            bits[0] |= dsp::bitsOf (dsp::load4 (x + i) * 0.0f);
        for (; i < numSamples; ++i)
        {
            const float product = x[i] * 0.0f;
            std::uint32_t productBits;
            std::memcpy (&productBits, &product, sizeof (productBits));
            tail |= productBits;
        }
    }

    const auto all = (bits[0] | bits[1]) | (bits[2] | bits[3]);
    return ((all[0] | all[1] | all[2] | all[3] | tail) & 0x7fffffffu) == 0;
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

void EffectChain::prepare (double hostSampleRate, int maximumBlockSize, const Settings& settings)
{
    silentRate = ! dsp::playsAtSampleRate (hostSampleRate);
    const double sampleRate = dsp::playableSampleRate (hostSampleRate);
    maximumBlockSize = juce::jmax (1, maximumBlockSize);

    dryBuffer.setSize (2, maximumBlockSize, false, true, false);

    // "All FX" is deliberately not consulted: with it off, a powered stage fades out from here.
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].prepare (sampleRate, settings.power[i]);

    doubler.prepare (sampleRate, maximumBlockSize);
    delay.prepare (sampleRate, maximumBlockSize);
    reverb.prepare (sampleRate, maximumBlockSize);
    wobble.prepare (sampleRate, maximumBlockSize);
    saturator.prepare (sampleRate, maximumBlockSize);
    smash.prepare (sampleRate, maximumBlockSize);
    cutoffFilter.prepare (sampleRate, maximumBlockSize);
    preamp.prepare (sampleRate, maximumBlockSize);
}

void EffectChain::process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings)
{
    processFxSection (work, numSamples, settings);

    // A stage whose output is not a number (no setting leads there; a state gone bad would) is
    // cleared and its block silenced, so the output is finite again by the next block.
    // The cutoff and the preamp run in one pass, which screens the cutoff's output the same way.
    if (dsp::cutoffThenPreamp (cutoffFilter, settings.cutoff, preamp, settings.preamp, work, numSamples))
        spoiltBlock = true;

    if (silenceIfNotFinite (work, numSamples))
        preamp.reset();

    // The stages after the bad one ran on silence, keeping their tails; the block stays silent.
    if (spoiltBlock || silentRate)
        work.clear (0, numSamples);
}

void EffectChain::processFxSection (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings)
{
    jassert (work.getNumChannels() >= 2 && numSamples <= work.getNumSamples());

    // What the voices hand over is screened too: nothing that is not a number enters a stage.
    spoiltBlock = false;
    silenceIfNotFinite (work, numSamples);

    runSlot (doublerSlot, doubler, settings.doubler, work, numSamples, settings);
    runSlot (delaySlot, delay, syncedDelay (settings), work, numSamples, settings);
    runSlot (reverbSlot, reverb, settings.reverb, work, numSamples, settings);
    runSlot (wobbleSlot, wobble, syncedWobble (settings), work, numSamples, settings);
    runSlot (saturationSlot, saturator, settings.saturator, work, numSamples, settings);
    runSlot (smashSlot, smash, settings.smash, work, numSamples, settings);

    // An asleep wobble did not take this block's note starts; its countdown waits for it.
    wobble.applyPendingRestarts();

    if (spoiltBlock)
        work.clear (0, numSamples);
}

template <typename Stage>
void EffectChain::runSlot (SlotIndex index,
                           Stage& stage,
                           const typename Stage::Settings& stageSettings,
                           juce::AudioBuffer<float>& work,
                           int numSamples,
                           const Settings& settings)
{
    auto& slot = slots[(size_t) index];
    slot.run (work, numSamples, dryBuffer, settings.allFx && settings.power[(size_t) index], stage, stageSettings);

    if (! slot.isIdle() && silenceIfNotFinite (work, numSamples))
        stage.reset();
}

StereoDelay::Settings EffectChain::syncedDelay (const Settings& settings) noexcept
{
    auto delaySettings = settings.delay;
    delaySettings.timeMs = StereoDelay::effectiveTimeMs (settings.delay.timeMs,
                                                         settings.delaySync,
                                                         settings.delayTimePosition,
                                                         settings.bpm);
    return delaySettings;
}

Wobble::Settings EffectChain::syncedWobble (const Settings& settings) noexcept
{
    auto wobbleSettings = settings.wobble;
    wobbleSettings.rateHz = Wobble::effectiveRateHz (settings.wobble.rateHz,
                                                     settings.wobbleSync,
                                                     settings.wobbleRatePosition,
                                                     settings.bpm);
    return wobbleSettings;
}

void EffectChain::noteStarted (int samplePosition) noexcept { wobble.noteStarted (samplePosition); }
