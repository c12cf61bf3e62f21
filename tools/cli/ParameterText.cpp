/*
 * Converts between the texts a user types and the normalised 0..1 values that JUCE parameters
 * hold. An assignment is split at its equals sign, the left side is looked up among the
 * processor's parameters, and the right side is read and range-checked before anything is set, so
 * a failed assignment leaves the processor unchanged. The helpers at the top mostly serve the
 * error messages, which quote units and range ends taken from the parameter's own texts. No state
 * is kept between calls.
 */
#include "ParameterText.h"

#include "ValueFormatting.h"

#include <cmath>

namespace parametertext
{
namespace
{
    constexpr int longestName = 1024;

    /** Splits "250.5 ms" into the leading number and what follows it; false when the text
        does not start with a number. */
    bool splitNumber (const juce::String& text, double& number, juce::String& rest)
    {
        // The std::string must outlive begin and end, which point into its buffer.
        const auto raw = text.trim().toStdString();
        if (raw.empty())
            return false;

        const char* begin = raw.c_str();
        char* end = nullptr;
        number = std::strtod (begin, &end);
        if (end == begin || ! std::isfinite (number))
            return false;

        // strtod would take "inf", "nan" and hexadecimal; hosts show none of these.
        const auto numberText = juce::String (begin, (size_t) (end - begin));
        // For example, "0x10" is consumed whole by strtod as 16, but its "x" is not in this set,
        // so it is refused.
        if (! numberText.containsOnly ("0123456789.+-eE"))
            return false;

        rest = juce::String (end).trim();
        return true;
    }

    /** The units the parameter's texts carry anywhere in its range ("ms", "%", "Hz", ...). */
    juce::StringArray unitsOf (const juce::RangedAudioParameter& parameter)
    {
        juce::StringArray units;
        // Samples 41 evenly spaced positions, 0, 0.025 and so on to 1, because a text may change
        // its unit along the range. Texts that do not start with a number, or that carry no unit,
        // add nothing.
        for (int i = 0; i <= 40; ++i)
        {
            double number = 0.0;
            juce::String rest;
            if (splitNumber (parameter.getText ((float) i / 40.0f, longestName), number, rest) && rest.isNotEmpty())
                units.addIfNotAlreadyThere (rest, true);
        }
        return units;
    }

    juce::String describeRange (const juce::RangedAudioParameter& parameter)
    {
        return parameter.getText (0.0f, longestName).trim() + " to " + parameter.getText (1.0f, longestName).trim();
    }
} // namespace

juce::RangedAudioParameter* find (juce::AudioProcessor& processor, const juce::String& name)
{
    // Names are tried on all parameters before any ID, so a name match late in the list wins over
    // an ID match early in it. The processor keeps ownership of the result.
    const auto wanted = name.trim();
    for (auto* candidate : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (candidate))
            if (parameter->getName (longestName).equalsIgnoreCase (wanted))
                return parameter;

    for (auto* candidate : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (candidate))
            if (parameter->getParameterID().equalsIgnoreCase (wanted))
                return parameter;

    return nullptr;
}

juce::Result parse (juce::RangedAudioParameter& parameter, const juce::String& text, float& normalisedValue)
{
    const auto trimmed = text.trim();
    const auto name = parameter.getName (longestName);

    if (parameter.isBoolean())
    {
        static const juce::StringArray words { "on", "off", "yes", "no", "true", "false", "1", "0" };
        // This list only decides whether the text is accepted; the parameter's own reading below
        // decides which state it means. Without the check, a mistyped word would silently become
        // one of the two states.
        const bool known = words.contains (trimmed, true)
                           || trimmed.equalsIgnoreCase (parameter.getText (0.0f, longestName).trim())
                           || trimmed.equalsIgnoreCase (parameter.getText (1.0f, longestName).trim());
        if (! known)
            return juce::Result::fail ("'" + trimmed + "' is not a value of " + name + " (on or off)");

        normalisedValue = parameter.getValueForText (trimmed) > 0.5f ? 1.0f : 0.0f;
        return juce::Result::ok();
    }

    // The instrument's own reading, unclamped, so a value past the end of the range is
    // refused instead of quietly becoming the end. It also reads what is no number with a
    // unit, a note division ("1/8T") for the delay time and the wobble rate.
    const auto plain = ValueFormatting::parseValue (parameter.getParameterID(), trimmed);
    // Only the wording of the failure is chosen here. A number followed by a foreign unit gets the
    // list of units; anything else, including a known unit, gets the range.
    if (! plain.has_value() || ! std::isfinite (*plain))
    {
        double number = 0.0;
        juce::String unit;
        if (splitNumber (trimmed, number, unit) && unit.isNotEmpty())
        {
            const auto units = unitsOf (parameter);
            if (! units.contains (unit, true))
                return juce::Result::fail ("'" + unit + "' is not a unit of " + name
                                           + (units.isEmpty() ? juce::String (" (a plain number)")
                                                              : " (" + units.joinIntoString (", ") + ")"));
        }

        return juce::Result::fail ("'" + trimmed + "' is not a value of " + name + " (" + describeRange (parameter)
                                   + ")");
    }

    const auto& range = parameter.getNormalisableRange();
    // Allows for float rounding at the ends of the range. With a range of 0 to 100 the slack is
    // 0.001, so 100.0005 passes and is set as 100, while 100.01 is refused.
    const float slack = 1.0e-5f * (range.end - range.start);
    if (*plain < range.start - slack || *plain > range.end + slack)
        return juce::Result::fail ("'" + trimmed + "' is outside the range of " + name + " ("
                                   + describeRange (parameter) + ")");

    // The inner limit removes what the slack let through before the range maps the value; the
    // outer one keeps rounding in the mapping from leaving 0..1.
    normalisedValue = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (juce::jlimit (range.start, range.end, *plain)));
    return juce::Result::ok();
}

juce::Result apply (juce::AudioProcessor& processor, const juce::String& assignment)
{
    if (! assignment.containsChar ('='))
        return juce::Result::fail ("'" + assignment + "' is not NAME=VALUE (e.g. \"Delay Time=250ms\")");

    // Splits at the first equals sign, so any later one stays in the value.
    const auto name = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = assignment.fromFirstOccurrenceOf ("=", false, false).trim();

    auto* parameter = find (processor, name);
    if (parameter == nullptr)
        return juce::Result::fail ("no parameter is called '" + name + "' (see 'kettlewax render --list-parameters')");

    float value = 0.0f;
    const auto parsed = parse (*parameter, text, value);
    if (parsed.failed())
        return parsed;

    // The gesture calls must stay paired around the change: they tell the host where one edit
    // begins and ends.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();
    return juce::Result::ok();
}

juce::String currentText (const juce::RangedAudioParameter& parameter)
{
    // getValue is already normalised, which is the form getText expects.
    return parameter.getText (parameter.getValue(), longestName).trim();
}
} // namespace parametertext
