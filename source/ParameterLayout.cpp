#include "ParameterLayout.h"
#include "ValueFormatting.h"

#include <memory>

namespace
{
/** Hosts pass the room they have for a text; 0 or less means no limit. */
juce::String truncated (const juce::String& text, int maximumLength)
{
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

/** The SYNC switches whose state decides whether the delay time and the wobble rate read as
    note divisions. The texts are made before the switches exist, so they look them up here
    once the layout is complete; the switches live as long as the texts that read them. */
struct SyncSwitches
{
    juce::AudioParameterBool* delay = nullptr;
    juce::AudioParameterBool* wobble = nullptr;

    bool synced (const char* id) const noexcept
    {
        const juce::String parameterId (id);
        const auto* sync = parameterId == ParamIDs::dlTime ? delay : parameterId == ParamIDs::wbRate ? wobble : nullptr;
        return sync != nullptr && sync->get();
    }
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    const auto sync = std::make_shared<SyncSwitches>();

    // Hosts show and parse values through the texts the editor prints, the unit in the text
    // and no label beside it; a text that is no value of the parameter (the host gives us no
    // way to refuse it) reads as the default.
    auto addFloat =
        [&parameters, sync] (const char* id, const char* name, juce::NormalisableRange<float> range, float defaultValue)
    {
        const auto attributes =
            juce::AudioParameterFloatAttributes()
                .withStringFromValueFunction (
                    [id, range, sync] (float plain, int maximumLength)
                    {
                        return truncated (
                            ValueFormatting::hostText (id, plain, range.convertTo0to1 (plain), sync->synced (id)),
                            maximumLength);
                    })
                .withValueFromStringFunction (
                    [id, defaultValue] (const juce::String& text)
                    { return ValueFormatting::parseValue (id, text).value_or (defaultValue); });

        parameters.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 },
                                                                           name,
                                                                           range,
                                                                           defaultValue,
                                                                           attributes));
    };

    auto addBool = [&parameters, &sync] (const char* id, const char* name, bool defaultValue)
    {
        const auto attributes =
            juce::AudioParameterBoolAttributes()
                .withStringFromValueFunction (
                    [id] (bool on, int maximumLength) {
                        return truncated (ValueFormatting::hostText (id, on ? 1.0f : 0.0f, on ? 1.0f : 0.0f, false),
                                          maximumLength);
                    })
                .withValueFromStringFunction (
                    [id, defaultValue] (const juce::String& text)
                    { return isOn (ValueFormatting::parseValue (id, text).value_or (defaultValue ? 1.0f : 0.0f)); });

        auto parameter =
            std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue, attributes);
        if (juce::String (id) == ParamIDs::dlSync)
            sync->delay = parameter.get();
        if (juce::String (id) == ParamIDs::wbSync)
            sync->wobble = parameter.get();
        parameters.push_back (std::move (parameter));
    };

    for (auto& spec : parameterTable())
    {
        if (spec.isBool)
            addBool (spec.id, spec.name, spec.defaultValue > 0.5f);
        else
            addFloat (spec.id, spec.name, { spec.minimum, spec.maximum, spec.step, spec.skew }, spec.defaultValue);
    }

    return { parameters.begin(), parameters.end() };
}
