/*
 * Pins down the exact text shown for parameter values and for the tune setting. Two tables of
 * examples feed one parameterised test each: a row holds the input and the expected string, and
 * the test makes a single formatter call and compares. The formatters are called directly, with no
 * processor or editor, so a new format rule needs only a new row.
 */
#include "ui/ValueFormatting.h"
#include "Parameters.h"

#include <gtest/gtest.h>

namespace
{
struct FormatCase
{
    const char* id;
    // The value in the parameter's own unit, such as milliseconds for attack.
    float plain;
    float normalised;
    // Whether tempo sync is on; it matters for some ids only.
    bool synced;
    const char* expected;
};

class ValueFormattingExamples : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P (ValueFormattingExamples, FormatsAsTheSliderTextShowsIt)
{
    const auto& c = GetParam();
    EXPECT_EQ (ValueFormatting::formatValue (c.id, c.plain, c.normalised, c.synced), juce::String (c.expected));
}

using namespace ParamIDs;

// The unit and the number of decimals follow the value before rounding: 999.6 is below 1000, so it
// reads "1000ms", while 1000 reads "1.0s"; 9.96 keeps one decimal as "10.0hz", but 12.3 becomes
// "12hz". With sync on, 350 ms of delay reads "1/4T". For stTone, 0 gives "+0%", while -0.4 rounds
// to zero and shows no sign.
INSTANTIATE_TEST_SUITE_P (Table, ValueFormattingExamples, ::testing::Values (FormatCase { attack, 4.0f, 0.1f, false, "4ms" }, FormatCase { attack, 1234.0f, 0.7f, false, "1.2s" }, FormatCase { decay, 1000.0f, 0.6f, false, "1.0s" }, FormatCase { decay, 999.6f, 0.6f, false, "1000ms" }, FormatCase { release, 240.0f, 0.4f, false, "240ms" }, FormatCase { glide, 0.0f, 0.0f, false, "0ms" }, FormatCase { wbShape, 3000.0f, 1.0f, false, "3.0s" }, FormatCase { dlTime, 350.0f, 0.5f, false, "350ms" }, FormatCase { dlTime, 350.0f, 0.5f, true, "1/4T" }, FormatCase { dlTime, 10.0f, 0.0f, true, "1/32" }, FormatCase { dlTime, 2000.0f, 1.0f, true, "1/1" }, FormatCase { wbRate, 2.0f, 0.3f, true, "1/8T" }, FormatCase { wbRate, 2.0f, 0.3f, false, "2.0hz" }, FormatCase { fdSpeed, 0.4f, 0.2f, false, "0.4hz" }, FormatCase { fdSpeed, 9.96f, 0.8f, false, "10.0hz" }, FormatCase { fdSpeed, 12.3f, 0.9f, false, "12hz" }, FormatCase { fdSpeed, 0.4f, 0.2f, true, "0.4hz" }, // only delay and wobble follow SYNC
                                                                             FormatCase { stDrive, 6.4f, 0.3f, false, "6db" },
                                                                             FormatCase { stTone, 0.0f, 0.5f, false, "+0%" },
                                                                             FormatCase { stTone, -0.4f, 0.5f, false, "0%" },
                                                                             FormatCase { stTone, -35.0f, 0.3f, false, "-35%" },
                                                                             FormatCase { stTone, 12.6f, 0.6f, false, "+13%" },
                                                                             FormatCase { sustain, 80.0f, 0.8f, false, "80%" },
                                                                             FormatCase { fdRegen, 94.6f, 1.0f, false, "95%" },
                                                                             FormatCase { stMix, 100.0f, 1.0f, false, "100%" }));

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

// Semitones are cut towards zero and cents carry the remainder with its sign: -3.5 gives -3 and
// -50, not -4 and +50. Whole values drop the cents. At -0.25 the semitones read "+0", so only the
// cents show the direction.
INSTANTIATE_TEST_SUITE_P (Table, TuneReadoutExamples, ::testing::Values (TuneCase { 12.0f, "tune +12 st" }, TuneCase { -3.5f, "tune -3 st -50 ct" }, TuneCase { -0.25f, "tune +0 st -25 ct" }, TuneCase { 0.0f, "tune +0 st" }, TuneCase { 0.01f, "tune +0 st +1 ct" }, TuneCase { 47.99f, "tune +47 st +99 ct" }, TuneCase { -48.0f, "tune -48 st" }));
} // namespace
