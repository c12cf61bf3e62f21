#include "StateChecks.h"
#include "FileFormats.h"
#include "StateKeys.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace statechecks
{
double readNumber (const juce::var& stored)
{
    if (! stored.isString())
        return stored.isVoid() || stored.isObject() || stored.isArray() || stored.isBinaryData() || stored.isMethod()
                   ? 0.0
                   : (double) stored;

    const auto utf8 = stored.toString().toStdString();
    const char* first = utf8.data();
    const char* const last = first + utf8.size();

    while (first != last && (*first == ' ' || *first == '\t' || *first == '\r' || *first == '\n'))
        ++first;
    // std::from_chars accepts a leading minus but not a leading plus, so the plus is stepped over
    // here.
    if (first != last && *first == '+')
        ++first;

    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value, std::chars_format::general);
    juce::ignoreUnused (end);

    if (error == std::errc::invalid_argument)
        return 0.0;
    // Text such as "1e999" parses as a number but is out of range, and "inf" or "nan" parse
    // without an error; both become NaN.
    if (error != std::errc() || ! std::isfinite (value))
        return std::numeric_limits<double>::quiet_NaN();

    return value;
}

float parameterValue (const juce::RangedAudioParameter& parameter, const juce::var& stored)
{
    const auto& range = parameter.getNormalisableRange();
    const double value = readNumber (stored);

    // A var that holds a double skips the text parsing, so an infinity can arrive here as well as
    // a NaN.
    if (! std::isfinite (value))
        return range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue()));

    const auto clamped = (float) juce::jlimit ((double) range.start, (double) range.end, value);
    // Snapping may use a function supplied by the range, so the result is clamped again to keep it
    // between start and end.
    return juce::jlimit (range.start, range.end, range.snapToLegalValue (clamped));
}

void sanitiseParameterValues (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (auto child : tree)
    {
        if (! child.hasProperty (statekeys::id))
            continue;

        const auto id = child.getProperty (statekeys::id).toString();
        for (auto* base : parameters)
            if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
                parameter != nullptr && parameter->paramID == id)
            {
                // A child without a value would take the parameter's default: keep it so.
                if (child.hasProperty (statekeys::value))
                    child.setProperty (statekeys::value,
                                       (double) parameterValue (*parameter, child.getProperty (statekeys::value)),
                                       nullptr);
                break;
            }
    }
}

juce::String
    boundedText (const juce::ValueTree& tree, const juce::Identifier& key, int maxLength, const juce::String& fallback)
{
    if (! tree.hasProperty (key))
        return fallback;

    const auto& stored = tree.getProperty (key);
    if (! stored.isString())
        return fallback;

    const auto text = stored.toString();
    return text.length() <= maxLength ? text : fallback;
}

juce::String plainSkinName (const juce::String& name) { return name.containsAnyOf ("/\\") ? juce::String() : name; }

juce::String presetFilePath (const juce::String& path)
{
    // juce::File expects an absolute path, so this test has to come before one is built below.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path).hasFileExtension (fileformats::presetExtension) ? path : juce::String();
}

bool decodeBase64 (const juce::String& text, juce::MemoryBlock& out, size_t maxBytes)
{
    const int dot = text.indexOfChar ('.');
    // One to twelve digits must precede the dot. That keeps declared below 10^12, so neither the
    // sum below nor declared * 8 can overflow 64 bits.
    if (dot <= 0 || dot > 12)
        return false;

    juce::uint64 declared = 0;
    for (int i = 0; i < dot; ++i)
    {
        const auto c = text[i];
        if (c < '0' || c > '9')
            return false;
        declared = declared * 10 + (juce::uint64) (c - '0');
    }

    // The characters JUCE's decoder takes (it skips any others), six bits each.
    juce::uint64 characters = 0;
    for (auto p = text.getCharPointer() + dot + 1; ! p.isEmpty(); ++p)
        if (const auto c = *p; c >= 43 && c < 123)
            ++characters;

    // Compares bits needed with bits present: "3." needs 24 and four characters carry 24, so it
    // passes, while "4." with the same four needs 32 and is refused.
    if (declared == 0 || declared > maxBytes || declared * 8 > characters * 6)
        return false;

    return out.fromBase64Encoding (text);
}
} // namespace statechecks
