#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Parameters.h"
#include "dsp/EffectChain.h"

#include <atomic>

/** Reads the effect chain's parameters into the chain's settings, once per block.

    The raw values come from the parameters' one table and are kept at construction, so read()
    only loads atomics. The tempo-synced delay and wobble pick their note division by knob
    position, which only the parameter object knows, so those two are also read as normalised
    values from the tree. Construct on the message thread; read() from the audio thread.
*/
class ChainParameters
{
public:
    ChainParameters (const ParameterValues& values, const juce::AudioProcessorValueTreeState& tree);

    /** The chain's settings as the parameters stand now, at the host tempo bpm (already clamped
        to 20..300). */
    EffectChain::Settings read (double bpm) const noexcept;

private:
    using Value = const std::atomic<float>*;

    Value fdMode, fdManual, fdWidth, fdSpeed, fdRegen, fdMix, fdPower;
    Value dlTime, dlFb, dlMix, dlPower, dlSync;
    Value rvSize, rvDamp, rvMix, rvPower;
    Value wbRate, wbDepth, wbShape, wbPower, wbSync;
    Value stDrive, stTone, stMix, stPower;
    Value mbOn, allFx, master, cutoff;

    const juce::RangedAudioParameter* dlTimeKnob;
    const juce::RangedAudioParameter* wbRateKnob;
};
