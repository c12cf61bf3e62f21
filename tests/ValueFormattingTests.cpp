/*
 * Checks the conversion between parameter values and the text shown for them, in both directions,
 * with tables of rows fed to parameterised tests. One table gives a plain value, a normalised
 * position and a sync flag and names the exact text expected; another gives typed text and names
 * the value expected, or none. Note divisions are tested as a round trip, from label to plain
 * value to knob position and back to the label. Unit labels and the tune readout are covered
 * separately.
 */
#include "ValueFormatting.h"
#include "Parameters.h"
#include "dsp/NoteDivisions.h"

#include <gtest/gtest.h>

namespace
{
struct FormatCase
{
    const char* id;
    float plain;
    // Passed on exactly as the row gives it, not worked out from plain, so the two need not agree:
    // decay has 0.6 beside 1000, 999.6 and 999.4 alike.
    float normalised;
    // Set for fdSpeed as well as for delay and wobble, to show that the flag leaves a parameter
    // without note divisions printing its usual unit.
    bool synced;
    const char* expected;
};

class ValueFormattingExamples : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P (ValueFormattingExamples, FormatsAsTheSliderTextShowsIt)
{
    const auto& c = GetParam();
    // Wrapping expected in a juce::String makes this a comparison of characters; the row holds a
    // bare pointer.
    EXPECT_EQ (ValueFormatting::formatValue (c.id, c.plain, c.normalised, c.synced), juce::String (c.expected));
}

using namespace ParamIDs;

INSTANTIATE_TEST_SUITE_P (
    Table,
    ValueFormattingExamples,
    ::testing::Values (FormatCase { attack, 4.0f, 0.1f, false, "4ms" },
                       FormatCase { attack, 1234.0f, 0.7f, false, "1.2s" },
                       FormatCase { decay, 1000.0f, 0.6f, false, "1.0s" },
                       FormatCase { decay, 999.6f, 0.6f, false, "1.0s" } /* the unit follows the rounded figure */,
                       FormatCase { release, 240.0f, 0.4f, false, "240ms" },
                       FormatCase { glide, 0.0f, 0.0f, false, "0ms" },
                       FormatCase { wbShape, 3000.0f, 1.0f, false, "3.0s" },
                       FormatCase { dlTime, 350.0f, 0.5f, false, "350ms" },
                       FormatCase { dlTime, 350.0f, 0.5f, true, "1/4T" },
                       FormatCase { dlTime, 10.0f, 0.0f, true, "1/32" },
                       FormatCase { dlTime, 2000.0f, 1.0f, true, "1/1" },
                       FormatCase { wbRate, 2.0f, 0.3f, true, "1/8T" },
                       FormatCase { wbRate, 2.0f, 0.3f, false, "2.0hz" },
                       FormatCase { fdSpeed, 0.4f, 0.2f, false, "0.4hz" },
                       FormatCase { fdSpeed, 9.96f, 0.8f, false, "10hz" },
                       FormatCase { fdSpeed, 12.3f, 0.9f, false, "12hz" },
                       FormatCase { fdSpeed, 0.4f, 0.2f, true, "0.4hz" }, // only delay and wobble follow SYNC
                       FormatCase { stDrive, 6.4f, 0.3f, false, "6db" },
                       FormatCase { stTone, 0.0f, 0.5f, false, "+0%" },
                       FormatCase { stTone, -0.4f, 0.5f, false, "+0%" },
                       FormatCase { stTone, -35.0f, 0.3f, false, "-35%" },
                       FormatCase { stTone, 12.6f, 0.6f, false, "+13%" },
                       FormatCase { sustain, 80.0f, 0.8f, false, "80%" },
                       FormatCase { fdRegen, 94.6f, 1.0f, false, "95%" },
                       FormatCase { stMix, 100.0f, 1.0f, false, "100%" },
                       FormatCase { decay, 999.4f, 0.6f, false, "999ms" },
                       FormatCase { fdSpeed, 9.94f, 0.8f, false, "9.9hz" },
                       FormatCase { stTone, -0.6f, 0.5f, false, "-1%" },
                       // No slider text in the editor, but hosts show these.
                       FormatCase { master, 35.0f, 0.35f, false, "35%" },
                       FormatCase { cutoff, 99.5f, 1.0f, false, "100%" },
                       FormatCase { tune, 7.25f, 0.6f, false, "+7.25st" },
                       FormatCase { tune, -3.5f, 0.4f, false, "-3.50st" },
                       FormatCase { tune, -0.001f, 0.5f, false, "+0.00st" },
                       FormatCase { pbend, -12.0f, 0.0f, false, "-12.00st" },
                       FormatCase { mono, 1.0f, 1.0f, false, "On" },
                       FormatCase { dlSync, 0.0f, 0.0f, false, "Off" },
                       FormatCase { allFx, 0.5f, 0.5f, false, "Off" }));

struct ParseCase
{
    const char* id;
    const char* text;
    // In the parameter's plain unit, so a time typed in seconds is expected in milliseconds;
    // nullopt means the text must be refused.
    std::optional<float> expected;
};

class ValueParsingExamples : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P (ValueParsingExamples, ReadsTheTextsItPrintsAndTheirPlainForms)
{
    const auto& c = GetParam();
    const auto parsed = ValueFormatting::parseValue (c.id, c.text);
    // An ASSERT leaves the test on a mismatch, so the dereference below is reached with a parsed
    // value in hand.
    ASSERT_EQ (parsed.has_value(), c.expected.has_value()) << c.id << " \"" << c.text << "\"";
    // Rows that expect a refusal are finished here, having no number to compare.
    if (c.expected)
    {
        // The tolerance grows with the value but does not shrink below 1.0e-4: 1500 may be off by
        // 0.15, 0.4 by 0.0001.
        EXPECT_NEAR (*parsed, *c.expected, 1.0e-4f * std::max (1.0f, std::abs (*c.expected)))
            << c.id << " \"" << c.text << "\"";
    }
}

// Units match in either case and with spaces around them, and a bare number is taken in the plain
// unit. Values come back as typed, not clamped: "-5ms" gives -5 for a release. A percentage is not
// a fraction, so ".5" for sustain is 0.5 %, not 50 %. A switch given "0.5" reads as off, which
// agrees with how 0.5 is printed.
INSTANTIATE_TEST_SUITE_P (Table,
                          ValueParsingExamples,
                          ::testing::Values (ParseCase { attack, "240ms", 240.0f },
                                             ParseCase { attack, " 240 MS ", 240.0f },
                                             ParseCase { attack, "240", 240.0f },
                                             ParseCase { decay, "1.5s", 1500.0f },
                                             ParseCase { decay, "1.5 S", 1500.0f },
                                             ParseCase { dlTime, "250ms", 250.0f },
                                             ParseCase { release, "-5ms", -5.0f },
                                             ParseCase { fdSpeed, "0.4hz", 0.4f },
                                             ParseCase { fdSpeed, "0.4 Hz", 0.4f },
                                             ParseCase { wbRate, "12", 12.0f },
                                             ParseCase { stDrive, "6 dB", 6.0f },
                                             ParseCase { stTone, "+35%", 35.0f },
                                             ParseCase { stTone, "-35 %", -35.0f },
                                             ParseCase { sustain, "80%", 80.0f },
                                             ParseCase { sustain, ".5", 0.5f },
                                             ParseCase { tune, "+7.25st", 7.25f },
                                             ParseCase { pbend, "-3.5 st", -3.5f },
                                             ParseCase { mono, "On", 1.0f },
                                             ParseCase { mono, "off", 0.0f },
                                             ParseCase { velOn, "TRUE", 1.0f },
                                             ParseCase { velOn, "no", 0.0f },
                                             ParseCase { infLoop, "1", 1.0f },
                                             ParseCase { infLoop, "0.5", 0.0f },
                                             // Wrong units, no number, trailing rubbish: no value.
                                             ParseCase { attack, "240hz", std::nullopt },
                                             ParseCase { sustain, "80ms", std::nullopt },
                                             ParseCase { stDrive, "6%", std::nullopt },
                                             ParseCase { fdMix, "", std::nullopt },
                                             ParseCase { fdMix, "%", std::nullopt },
                                             ParseCase { fdMix, "-", std::nullopt },
                                             ParseCase { fdMix, "1.2.3", std::nullopt },
                                             ParseCase { fdMix, "50% off", std::nullopt },
                                             ParseCase { tune, "1/8", std::nullopt },
                                             ParseCase { mono, "maybe", std::nullopt }));

// A synced delay or wobble prints a note division; typing one picks the knob position the
// effect reads as that division.
TEST (ValueParsing, NoteDivisionsReadAsTheKnobPositionThatPicksThem)
{
    for (auto* id : { ParamIDs::dlTime, ParamIDs::wbRate })
    {
        const auto* spec = findParameterSpec (id);
        // Built from the same spec as the parameter, skew included, because the position computed
        // from it below has to be the one the knob would show for that plain value.
        const juce::NormalisableRange<float> range { spec->minimum, spec->maximum, spec->step, spec->skew };

        for (auto& division : noteDivisions)
        {
            // Labels such as "1/4T" carry a capital letter, so the lower-case form is tried too.
            for (auto text : { juce::String (division.label), juce::String (division.label).toLowerCase() })
            {
                const auto plain = ValueFormatting::parseValue (id, text);
                ASSERT_TRUE (plain.has_value()) << id << " " << text;
                const float position = range.convertTo0to1 (*plain);
                // The comparison is made on the label and not on a number: what matters is that
                // the position reached by typing a division prints that same division again when
                // synced.
                EXPECT_EQ (ValueFormatting::formatValue (id, *plain, position, true), division.label)
                    << id << " " << text;
            }
        }
    }
}

TEST (ValueFormatting, UnitLabelsNameThePlainValuesUnit)
{
    // These labels keep the usual capitals, "Hz" and "dB", where the slider text prints "hz" and
    // "db". They name the unit of the stored value, so wbShape is "ms" even though 3000 is printed
    // as "3.0s". Switches and an unknown id give an empty label.
    const std::pair<const char*, const char*> cases[] { { attack, "ms" },  { wbShape, "ms" }, { fdSpeed, "Hz" },
                                                        { stDrive, "dB" }, { stTone, "%" },   { master, "%" },
                                                        { tune, "st" },    { pbend, "st" },   { mono, "" },
                                                        { allFx, "" },     { "noSuchId", "" } };
    for (auto& [id, label] : cases)
        EXPECT_EQ (ValueFormatting::unitLabel (id), juce::String (label)) << id;
}

struct TuneCase
{
    float tune;
    const char* expected;
};

class TuneReadoutExamples : public ::testing::TestWithParam<TuneCase>
{
};

TEST_P (TuneReadoutExamples, ReadsSemitonesAndCents)
{
    EXPECT_EQ (ValueFormatting::tuneReadout (GetParam().tune), juce::String (GetParam().expected));
}

// Semitones are cut towards zero and the rest is given in cents with its own sign, or left out
// when there is none: -3.5 becomes -3 st and -50 ct, not -4 st and +50 ct. For -0.25 the semitone
// part is "+0", so the sign of the cents alone tells the direction.
INSTANTIATE_TEST_SUITE_P (Table,
                          TuneReadoutExamples,
                          ::testing::Values (TuneCase { 12.0f, "tune +12 st" },
                                             TuneCase { -3.5f, "tune -3 st -50 ct" },
                                             TuneCase { -0.25f, "tune +0 st -25 ct" },
                                             TuneCase { 0.0f, "tune +0 st" },
                                             TuneCase { 0.01f, "tune +0 st +1 ct" },
                                             TuneCase { 47.99f, "tune +47 st +99 ct" },
                                             TuneCase { -48.0f, "tune -48 st" }));
} // namespace
