#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EffectChain.h"

#include <atomic>

/** Reads the effect chain's parameters into the chain's settings, once per block.

    The raw values are looked up once, at construction, so the audio thread never searches the
    parameter tree; read() only loads atomics. The tempo-synced delay and wobble pick their note
    division by knob position, which only the parameter object knows, so those two are read as
    normalised values. Construct on the message thread; read() from the audio thread.
*/
class ChainParameters
{
public:
    explicit ChainParameters (const juce::AudioProcessorValueTreeState& state);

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
