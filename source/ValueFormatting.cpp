/*
 * Turns parameter values into text and reads typed text back, with a unit looked up from the
 * parameter's row. The panel and host entry points share one formatter and differ only in the
 * spelling table they pass, while parsing lower-cases its input and so accepts both spellings.
 * Parsing strips blanks, then tries switch words, note divisions and finally a number with a unit
 * that must suit the parameter. Printed text is rounded, so reading it back gives the displayed
 * value rather than the exact one: 1230 ms prints as "1.2s" and reads as 1200. No state is kept
 * between calls.
 */
#include "ValueFormatting.h"
#include "Parameters.h"
#include "dsp/NoteDivisions.h"

#include <cmath>

namespace ValueFormatting
{
namespace
{
    using Kind = ParameterUnit;

    // Compares characters, not pointers, because the left side is a juce::String; the match is
    // case-sensitive.
    bool isOneOf (const juce::String& id, std::initializer_list<const char*> ids)
    {
        for (auto* candidate : ids)
            if (id == candidate)
                return true;

        return false;
    }

    /** The unit of the parameter's row; an ID no row has reads as a percentage. */
    Kind kindOf (const juce::String& id)
    {
        const auto* spec = findParameterSpec (id);
        return spec != nullptr ? spec->unit : Kind::percent;
    }

    // Both directions ask this: format to decide whether SYNC matters, parseValue to decide
    // whether a division label is acceptable.
    bool followsTempo (const juce::String& id) { return isOneOf (id, { ParamIDs::dlTime, ParamIDs::wbRate }); }

    // The unit is chosen by the rounded figure, so that a value just below 1000 ms or 10 Hz
    // reads the same as the round value it is shown as, and typing that text back gives it.
    juce::String milliseconds (float plain)
    {
        // 999.6 rounds to 1000 and so prints "1.0s", never "1000ms".
        const int rounded = juce::roundToInt (plain);
        if (rounded >= 1000)
            return juce::String (plain / 1000.0f, 1) + "s";

        return juce::String (rounded) + "ms";
    }

    // The panel prints its units in lower case ("0.4hz", "6db"); hosts get them as people
    // write them.
    struct Spelling
    {
        const char* hertz;
        const char* decibels;
    };
    constexpr Spelling panelSpelling { "hz", "db" };
    constexpr Spelling hostSpelling { "Hz", "dB" };

    juce::String hertz (float plain, const Spelling& spelling)
    {
        // Testing the printed figure instead of the value makes 9.96, printed as "10.0", come out
        // as "10hz"; 9.94 stays "9.9hz".
        const auto oneDecimal = juce::String (plain, 1);
        if (oneDecimal.getFloatValue() < 10.0f)
            return oneDecimal + spelling.hertz;

        return juce::String (juce::roundToInt (plain)) + spelling.hertz;
    }

    juce::String semitones (float plain)
    {
        // Working in whole hundredths carries correctly: 6.999 becomes 700 and prints "+7.00st".
        // The sign is taken separately because -50 / 100 is 0 and would lose it; -0.5 prints
        // "-0.50st".
        const int cents = juce::roundToInt (plain * 100.0f);
        const int magnitude = std::abs (cents);
        return juce::String (cents < 0 ? "-" : "+") + juce::String (magnitude / 100) + "."
               + juce::String (magnitude % 100).paddedLeft ('0', 2) + "st";
    }

    /** Splits "12.5ms" into 12.5 and "ms"; nothing when the text does not start with a
        decimal number (an optional sign, digits with at most one point, at least one digit). */
    std::optional<std::pair<double, juce::String>> splitNumber (const juce::String& text)
    {
        auto p = text.getCharPointer();
        int length = 0, digits = 0;
        bool point = false;

        if (p[0] == '+' || p[0] == '-')
            ++length;

        // Stops at the first character that cannot continue the number, the terminating null
        // included. A second point ends it too, so "1.2.3" splits into 1.2 and ".3", which no unit
        // matches.
        for (;; ++length)
        {
            const auto c = p[length];
            if (c >= '0' && c <= '9')
                ++digits;
            else if (c == '.' && ! point)
                point = true;
            else
                break;
        }

        // A lone sign or point gets this far without being a number.
        if (digits == 0)
            return {};

        // Only the scanned prefix is converted, so exponents are not read: "1e5" gives 1 and "e5".
        // A digit string too long for a double becomes infinite and is refused below.
        const double number = text.substring (0, length).getDoubleValue();
        if (! std::isfinite (number))
            return {};

        return std::make_pair (number, text.substring (length));
    }

    // The ID must have a row, since spec is dereferenced and the assertion only acts in debug
    // builds. Snapping moves the result to the parameter's step.
    float plainAtPosition (const juce::String& id, float normalised)
    {
        const auto* spec = findParameterSpec (id);
        jassert (spec != nullptr);
        const juce::NormalisableRange<float> range { spec->minimum, spec->maximum, spec->step, spec->skew };
        return range.snapToLegalValue (range.convertFrom0to1 (normalised));
    }

    std::optional<float> parseSwitch (const juce::String& text)
    {
        if (text == "on" || text == "true" || text == "yes")
            return 1.0f;
        if (text == "off" || text == "false" || text == "no")
            return 0.0f;

        // A number counts only with nothing after it: "1" is read, "1%" is not.
        if (auto split = splitNumber (text); split && split->second.isEmpty())
            return isOn ((float) split->first) ? 1.0f : 0.0f;

        return {};
    }

    juce::String format (const juce::String& parameterId,
                         float plain,
                         float normalised,
                         bool tempoSynced,
                         const Spelling& spelling)
    {
        // Must come before the unit switch, which would otherwise print the time or rate. With
        // SYNC off these two parameters fall through to their own unit.
        if (tempoSynced && followsTempo (parameterId))
            // The same row the delay and the wobble pick from the knob position.
            return noteDivisions[(size_t)::divisionIndex (normalised)].label;

        switch (kindOf (parameterId))
        {
            case Kind::onOff:
                return isOn (plain) ? "On" : "Off";
            case Kind::milliseconds:
                return milliseconds (plain);
            case Kind::hertz:
                return hertz (plain, spelling);
            case Kind::decibels:
                return juce::String (juce::roundToInt (plain)) + spelling.decibels;
            case Kind::signedPercent:
            {
                // The sign follows the rounded figure, so -0.4 prints "+0%".
                const int rounded = juce::roundToInt (plain);
                return (rounded >= 0 ? "+" : "") + juce::String (rounded) + "%";
            }
            case Kind::semitones:
                return semitones (plain);
            case Kind::percent:
                break;
        }

        return juce::String (juce::roundToInt (plain)) + "%";
    }
} // namespace

juce::String formatValue (const juce::String& parameterId, float plain, float normalised, bool tempoSynced)
{
    return format (parameterId, plain, normalised, tempoSynced, panelSpelling);
}

juce::String hostText (const juce::String& parameterId, float plain, float normalised, bool tempoSynced)
{
    return format (parameterId, plain, normalised, tempoSynced, hostSpelling);
}

std::optional<float> parseValue (const juce::String& parameterId, const juce::String& text)
{
    // Blanks go from the middle as well, so "1.5 S" arrives as "1.5s".
    const auto typed = text.toLowerCase().removeCharacters (" \t\r\n");
    if (typed.isEmpty())
        return {};

    const auto kind = kindOf (parameterId);
    if (kind == Kind::onOff)
        return parseSwitch (typed);

    // Tried before the number, since "1/8" would split into 1 and "/8" and be refused. The middle
    // of the row's share of 0..1 leaves room on both sides for snapping; with ten rows, row 3
    // would give 0.35.
    if (followsTempo (parameterId))
        for (size_t row = 0; row < noteDivisions.size(); ++row)
            if (typed == juce::String (noteDivisions[row].label).toLowerCase())
                return plainAtPosition (parameterId, ((float) row + 0.5f) / (float) noteDivisions.size());

    const auto split = splitNumber (typed);
    if (! split)
        return {};

    const double number = split->first;
    const juce::String& unit = split->second;
    // Gives the number unscaled when the unit is one of those listed; the empty string admits a
    // bare number.
    auto inUnit = [&unit, number] (std::initializer_list<const char*> units) -> std::optional<float>
    {
        for (auto* candidate : units)
            if (unit == candidate)
                return (float) number;

        return {};
    };

    switch (kind)
    {
        case Kind::milliseconds:
            // The one unit that needs scaling: "1.5s" becomes 1500.
            if (unit == "s")
                return (float) (number * 1000.0);
            return inUnit ({ "", "ms" });
        case Kind::hertz:
            return inUnit ({ "", "hz" });
        case Kind::decibels:
            return inUnit ({ "", "db" });
        case Kind::semitones:
            return inUnit ({ "", "st" });
        case Kind::percent:
        case Kind::signedPercent:
            return inUnit ({ "", "%" });
        // Already answered by parseSwitch above; listed so that the switch names each kind.
        case Kind::onOff:
            break;
    }

    return {};
}

juce::String unitLabel (const juce::String& parameterId)
{
    switch (kindOf (parameterId))
    {
        case Kind::milliseconds:
            return "ms";
        case Kind::hertz:
            return "Hz";
        case Kind::decibels:
            return "dB";
        case Kind::semitones:
            return "st";
        case Kind::percent:
        case Kind::signedPercent:
            // kindOf also answers percent for an unknown ID, so the row is looked up again to tell
            // the two apart.
            return findParameterSpec (parameterId) != nullptr ? "%" : "";
        case Kind::onOff:
            break;
    }

    return {};
}

juce::String tuneReadout (float tuneSemitones)
{
    // Rounding to cents before splitting lets 2.999 read "+3 st". Division and remainder both
    // truncate toward zero, so -3.5 gives -350, then -3 and -50.
    const auto cents = juce::roundToInt (100.0f * tuneSemitones);
    const auto semitones = cents / 100;
    const auto remainder = cents % 100;

    auto text = juce::String ("tune ") + (semitones >= 0 ? "+" : "") + juce::String (semitones) + " st";

    if (remainder != 0)
        text << " " << (remainder > 0 ? "+" : "") << juce::String (remainder) << " ct";

    return text;
}
} // namespace ValueFormatting
