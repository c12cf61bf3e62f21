#include "ChainParameters.h"
#include "Parameters.h"

namespace
{
const std::atomic<float>* rawValue (const juce::AudioProcessorValueTreeState& state, const char* id)
{
    const auto* value = state.getRawParameterValue (id);
    jassert (value != nullptr);
    return value;
}

float valueOf (const std::atomic<float>* value) noexcept
{
    return value->load (std::memory_order_relaxed);
}

bool switchOn (const std::atomic<float>* value) noexcept
{
    return isOn (valueOf (value));
}
} // namespace

ChainParameters::ChainParameters (const juce::AudioProcessorValueTreeState& state)
    : fdMode (rawValue (state, ParamIDs::fdMode)), fdManual (rawValue (state, ParamIDs::fdManual)), fdWidth (rawValue (state, ParamIDs::fdWidth)), fdSpeed (rawValue (state, ParamIDs::fdSpeed)), fdRegen (rawValue (state, ParamIDs::fdRegen)), fdMix (rawValue (state, ParamIDs::fdMix)), fdPower (rawValue (state, ParamIDs::fdPower)), dlTime (rawValue (state, ParamIDs::dlTime)), dlFb (rawValue (state, ParamIDs::dlFb)), dlMix (rawValue (state, ParamIDs::dlMix)), dlPower (rawValue (state, ParamIDs::dlPower)), dlSync (rawValue (state, ParamIDs::dlSync)), rvSize (rawValue (state, ParamIDs::rvSize)), rvDamp (rawValue (state, ParamIDs::rvDamp)), rvMix (rawValue (state, ParamIDs::rvMix)), rvPower (rawValue (state, ParamIDs::rvPower)), wbRate (rawValue (state, ParamIDs::wbRate)), wbDepth (rawValue (state, ParamIDs::wbDepth)), wbShape (rawValue (state, ParamIDs::wbShape)), wbPower (rawValue (state, ParamIDs::wbPower)), wbSync (rawValue (state, ParamIDs::wbSync)), stDrive (rawValue (state, ParamIDs::stDrive)), stTone (rawValue (state, ParamIDs::stTone)), stMix (rawValue (state, ParamIDs::stMix)), stPower (rawValue (state, ParamIDs::stPower)), mbOn (rawValue (state, ParamIDs::mbOn)), allFx (rawValue (state, ParamIDs::allFx)), master (rawValue (state, ParamIDs::master)), cutoff (rawValue (state, ParamIDs::cutoff)), dlTimeKnob (state.getParameter (ParamIDs::dlTime)), wbRateKnob (state.getParameter (ParamIDs::wbRate))
{
    jassert (dlTimeKnob != nullptr && wbRateKnob != nullptr);
}

EffectChain::Settings ChainParameters::read (double bpm) const noexcept
{
    EffectChain::Settings settings;

    settings.doubler = { valueOf (fdManual), valueOf (fdWidth), valueOf (fdSpeed), valueOf (fdRegen), valueOf (fdMix), switchOn (fdMode) };
    settings.delay = { valueOf (dlTime), valueOf (dlFb), valueOf (dlMix) };
    settings.reverb = { valueOf (rvSize), valueOf (rvDamp), valueOf (rvMix) };
    settings.wobble = { valueOf (wbRate), valueOf (wbDepth), valueOf (wbShape) };
    settings.saturator = { valueOf (stDrive), valueOf (stTone), valueOf (stMix) };
    settings.cutoff = { valueOf (cutoff) };
    settings.preamp = { valueOf (master) };

    settings.power = { switchOn (fdPower), switchOn (dlPower), switchOn (rvPower), switchOn (wbPower), switchOn (stPower), switchOn (mbOn) };
    settings.allFx = switchOn (allFx);

    settings.delaySync = switchOn (dlSync);
    settings.wobbleSync = switchOn (wbSync);
    settings.delayTimePosition = dlTimeKnob->getValue();
    settings.wobbleRatePosition = wbRateKnob->getValue();
    settings.bpm = bpm;
    return settings;
}
