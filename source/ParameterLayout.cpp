#include "ParameterLayout.h"
#include "ValueFormatting.h"

namespace
{
/** Hosts pass the room they have for a text; 0 or less means no limit. */
juce::String truncated (const juce::String& text, int maximumLength)
{
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Hosts show and parse values through the same texts the editor prints; a text that is no
    // value of the parameter (the host gives us no way to refuse it) reads as the default.
    auto addFloat = [&layout] (const char* id, const char* name, juce::NormalisableRange<float> range, float defaultValue)
    {
        const auto attributes = juce::AudioParameterFloatAttributes()
                                    .withLabel (ValueFormatting::unitLabel (id))
                                    .withStringFromValueFunction ([id, range] (float plain, int maximumLength)
                                                                  { return truncated (ValueFormatting::formatValue (id, plain, range.convertTo0to1 (plain), false), maximumLength); })
                                    .withValueFromStringFunction ([id, defaultValue] (const juce::String& text)
                                                                  { return ValueFormatting::parseValue (id, text).value_or (defaultValue); });

        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue, attributes));
    };

    auto addBool = [&layout] (const char* id, const char* name, bool defaultValue)
    {
        const auto attributes = juce::AudioParameterBoolAttributes()
                                    .withStringFromValueFunction ([id] (bool on, int maximumLength)
                                                                  { return truncated (ValueFormatting::formatValue (id, on ? 1.0f : 0.0f, on ? 1.0f : 0.0f, false), maximumLength); })
                                    .withValueFromStringFunction ([id, defaultValue] (const juce::String& text)
                                                                  { return isOn (ValueFormatting::parseValue (id, text).value_or (defaultValue ? 1.0f : 0.0f)); });

        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue, attributes));
    };

    for (auto& spec : parameterTable())
    {
        if (spec.isBool)
            addBool (spec.id, spec.name, spec.defaultValue > 0.5f);
        else
            addFloat (spec.id, spec.name, { spec.minimum, spec.maximum, spec.step, spec.skew }, spec.defaultValue);
    }

    return layout;
}
