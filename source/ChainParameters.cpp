/*
 * Turns the effect parameters' current values into one EffectChain::Settings. The constructor
 * looks every parameter up by its ID once and keeps the addresses; read() then follows them
 * without a check, so the parameter table and the tree must outlive this object. Stage switches
 * are stored as floats like the knobs and become bools through isOn on the way.
 */
#include "ChainParameters.h"

namespace
{
// Relaxed order makes each load whole but ties no two together: a block may see a new delay time
// beside the old mix.
float valueOf (const std::atomic<float>* value) noexcept { return value->load (std::memory_order_relaxed); }

bool switchOn (const std::atomic<float>* value) noexcept { return isOn (valueOf (value)); }
} // namespace

ChainParameters::ChainParameters (const ParameterValues& values, const juce::AudioProcessorValueTreeState& tree)
    : fdMode (&values.raw (ParamIDs::fdMode))
    , fdManual (&values.raw (ParamIDs::fdManual))
    , fdWidth (&values.raw (ParamIDs::fdWidth))
    , fdSpeed (&values.raw (ParamIDs::fdSpeed))
    , fdRegen (&values.raw (ParamIDs::fdRegen))
    , fdMix (&values.raw (ParamIDs::fdMix))
    , fdPower (&values.raw (ParamIDs::fdPower))
    , dlTime (&values.raw (ParamIDs::dlTime))
    , dlFb (&values.raw (ParamIDs::dlFb))
    , dlMix (&values.raw (ParamIDs::dlMix))
    , dlPower (&values.raw (ParamIDs::dlPower))
    , dlSync (&values.raw (ParamIDs::dlSync))
    , rvSize (&values.raw (ParamIDs::rvSize))
    , rvDamp (&values.raw (ParamIDs::rvDamp))
    , rvMix (&values.raw (ParamIDs::rvMix))
    , rvPower (&values.raw (ParamIDs::rvPower))
    , wbRate (&values.raw (ParamIDs::wbRate))
    , wbDepth (&values.raw (ParamIDs::wbDepth))
    , wbShape (&values.raw (ParamIDs::wbShape))
    , wbPower (&values.raw (ParamIDs::wbPower))
    , wbSync (&values.raw (ParamIDs::wbSync))
    , stDrive (&values.raw (ParamIDs::stDrive))
    , stTone (&values.raw (ParamIDs::stTone))
    , stMix (&values.raw (ParamIDs::stMix))
    , stPower (&values.raw (ParamIDs::stPower))
    , mbOn (&values.raw (ParamIDs::mbOn))
    , allFx (&values.raw (ParamIDs::allFx))
    , master (&values.raw (ParamIDs::master))
    , cutoff (&values.raw (ParamIDs::cutoff))
    , dlTimeKnob (tree.getParameter (ParamIDs::dlTime))
    , wbRateKnob (tree.getParameter (ParamIDs::wbRate))
{
    // getParameter gives null for an ID the tree lacks, and read() dereferences both pointers;
    // jassert checks this in debug builds only.
    jassert (dlTimeKnob != nullptr && wbRateKnob != nullptr);
}

EffectChain::Settings ChainParameters::read (double bpm) const noexcept
{
    EffectChain::Settings settings;

    // The braces fill fields by position, so the order must follow each struct's own: fdMode comes
    // last here although it is declared first.
    settings.doubler = { valueOf (fdManual), valueOf (fdWidth), valueOf (fdSpeed),
                         valueOf (fdRegen),  valueOf (fdMix),   switchOn (fdMode) };
    settings.delay = { valueOf (dlTime), valueOf (dlFb), valueOf (dlMix) };
    settings.reverb = { valueOf (rvSize), valueOf (rvDamp), valueOf (rvMix) };
    settings.wobble = { valueOf (wbRate), valueOf (wbDepth), valueOf (wbShape) };
    settings.saturator = { valueOf (stDrive), valueOf (stTone), valueOf (stMix) };
    settings.cutoff = { valueOf (cutoff) };
    settings.preamp = { valueOf (master) };

    settings.power = { switchOn (fdPower), switchOn (dlPower), switchOn (rvPower),
                       switchOn (wbPower), switchOn (stPower), switchOn (mbOn) };
    settings.allFx = switchOn (allFx);

    settings.delaySync = switchOn (dlSync);
    settings.wobbleSync = switchOn (wbSync);
    // The same knobs as in delay and wobble above, but as positions from 0 to 1, passed on whether
    // sync is on or off.
    settings.delayTimePosition = dlTimeKnob->getValue();
    settings.wobbleRatePosition = wbRateKnob->getValue();
    settings.bpm = bpm;
    return settings;
}
