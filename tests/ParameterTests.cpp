/*
 * Checks what a host sees of the plug-in's parameters and how a value travels from the host into
 * the numbers the sound code reads. The tests build a processor, move its JUCE parameter objects
 * or store raw values, and look at the outcome through partsOf, which reaches the value table and
 * the preset-modified flag. A hand-written table fixes order, ids, ranges and defaults and is
 * compared by index, so moving a row breaks it. Several later tests walk the code's own
 * parameterTable() instead, so a parameter added there is covered without further work.
 */
#include "PluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// One row per parameter. A step of 0 means a continuous value and a skew of 1 a linear range; a
// smaller skew gives low values more of the travel. Attack, with skew 0.3, stands at 1 + 3999 *
// 0.5^(1 / 0.3), about 398 ms, at the middle position, where a linear range would give about 2000
// ms.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    // Decides which JUCE class the parameter has to be. For a switch the default is compared but
    // the range columns are not read.
    bool isBool;
    float minimum, maximum, step, skew, defaultValue;
    const char* unit; // the unit the host's text of the value carries
};

// The published parameter set, written out independently of the code's own table.
const ExpectedParameter expected[] = {
    { "attack", "Attack", false, 1, 4000, 0, 0.3f, 4, "ms" },
    { "decay", "Decay", false, 1, 4000, 0, 0.3f, 180, "ms" },
    { "sustain", "Sustain", false, 0, 100, 0, 1, 80, "%" },
    { "release", "Release", false, 1, 8000, 0, 0.3f, 240, "ms" },
    { "glide", "Glide", false, 0, 2000, 0, 0.4f, 0, "ms" },
    { "tune", "Tune", false, -48, 48, 0.01f, 1, 0, "st" },
    { "mono", "Mono", true, 0, 1, 0, 1, 0, "" },
    { "velOn", "Velocity", true, 0, 1, 0, 1, 0, "" },
    { "infLoop", "Infinite Loop", true, 0, 1, 0, 1, 0, "" },
    { "fdMode", "Doubler Mode", true, 0, 1, 0, 1, 1, "" },
    { "fdManual", "FD Manual", false, 0, 100, 0, 1, 35, "%" },
    { "fdWidth", "FD Width", false, 0, 100, 0, 1, 50, "%" },
    { "fdSpeed", "FD Speed", false, 0.03f, 20, 0, 0.35f, 0.4f, "Hz" },
    { "fdRegen", "FD Regen", false, 0, 95, 0, 1, 40, "%" },
    { "fdMix", "FD Mix", false, 0, 100, 0, 1, 50, "%" },
    { "fdPower", "FD Power", true, 0, 1, 0, 1, 1, "" },
    { "dlTime", "Delay Time", false, 10, 2000, 0, 0.35f, 350, "ms" },
    { "dlFb", "Delay Feedback", false, 0, 95, 0, 1, 40, "%" },
    { "dlMix", "Delay Mix", false, 0, 100, 0, 1, 25, "%" },
    { "dlPower", "Delay Power", true, 0, 1, 0, 1, 1, "" },
    { "dlSync", "Delay Sync", true, 0, 1, 0, 1, 0, "" },
    { "rvSize", "Reverb Size", false, 0, 100, 0, 1, 60, "%" },
    { "rvDamp", "Reverb Damp", false, 0, 100, 0, 1, 50, "%" },
    { "rvMix", "Reverb Mix", false, 0, 100, 0, 1, 20, "%" },
    { "rvPower", "Reverb Power", true, 0, 1, 0, 1, 1, "" },
    { "wbRate", "Wobble Rate", false, 0.05f, 20, 0, 0.35f, 2, "Hz" },
    { "wbDepth", "Wobble Depth", false, 0, 100, 0, 1, 50, "%" },
    { "wbShape", "Wobble Delay", false, 0, 3000, 0, 0.4f, 0, "ms" },
    { "wbPower", "Wobble Power", true, 0, 1, 0, 1, 1, "" },
    { "wbSync", "Wobble Sync", true, 0, 1, 0, 1, 0, "" },
    { "stDrive", "Sat Drive", false, 0, 24, 0, 1, 6, "dB" },
    { "stTone", "Sat Tone", false, -100, 100, 0, 1, 0, "%" },
    { "stMix", "Sat Mix", false, 0, 100, 0, 1, 100, "%" },
    { "stPower", "Sat Power", true, 0, 1, 0, 1, 1, "" },
    { "mbOn", "Smash", true, 0, 1, 0, 1, 1, "" },
    { "allFx", "All FX", true, 0, 1, 0, 1, 1, "" },
    { "master", "Preamp", false, 0, 100, 0, 1, 35, "%" },
    { "cutoff", "Cutoff", false, 0, 100, 0, 1, 100, "%" },
    { "pbend", "Pitch Bend", false, -12, 12, 0.01f, 1, 0, "st" },
};
} // namespace

TEST (Parameters, MatchThePublishedTableInOrder)
{
    KettlewaxAudioProcessor processor;
    auto& params = processor.getParameters();
    // This has to be fatal: the loop below runs to the processor's own count, so one parameter too
    // many would index past the end of the table.
    ASSERT_EQ (params.size(), (int) std::size (expected));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);

        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), e.id);
        EXPECT_EQ (withId->getName (100), e.name);
        // The unit is shown once, in the text: hosts that print a label beside it would
        // show it twice.
        EXPECT_EQ (withId->getLabel(), "");
        // Rows with an empty unit pass at once. The text is taken at the default because the unit
        // can change along the range: Delay Time reads "2.0s" at its maximum, which does not end
        // in "ms".
        EXPECT_TRUE (e.unit[0] == 0 || withId->getText (withId->getDefaultValue(), 100).endsWith (e.unit))
            << withId->getText (withId->getDefaultValue(), 100) << " has no " << e.unit;
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());

        if (e.isBool)
        {
            auto* b = dynamic_cast<juce::AudioParameterBool*> (withId);
            ASSERT_NE (b, nullptr);
            // The same threshold as a switch has when it is read: above one half is on.
            EXPECT_EQ (b->get(), e.defaultValue > 0.5f);
            // AudioParameterBool overrides getDefaultValue privately, so the call goes through the
            // base class.
            EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (b)->getDefaultValue(), e.defaultValue);
        }
        else
        {
            auto* f = dynamic_cast<juce::AudioParameterFloat*> (withId);
            ASSERT_NE (f, nullptr);
            EXPECT_FLOAT_EQ (f->range.start, e.minimum);
            EXPECT_FLOAT_EQ (f->range.end, e.maximum);
            EXPECT_FLOAT_EQ (f->range.interval, e.step);
            EXPECT_FLOAT_EQ (f->range.skew, e.skew);
            // A symmetric skew bends the range around its middle instead of from its start, so the
            // same skew number would put other values at the same positions.
            EXPECT_FALSE (f->range.symmetricSkew);
            EXPECT_FLOAT_EQ (f->get(), e.defaultValue);
        }
    }

    EXPECT_EQ (partsOf (processor).parameters.state.getType().toString(), "PARAMS");
}

TEST (Parameters, SwitchAtExactlyHalfIsOff)
{
    EXPECT_FALSE (isOn (0.5f));
    EXPECT_TRUE (isOn (0.5001f));

    KettlewaxAudioProcessor processor;
    // Stored past the parameter object, so that isOn reads exactly 0.5 with no conversion or
    // snapping in between.
    partsOf (processor).parameterValues.raw (ParamIDs::mono).store (0.5f);
    EXPECT_FALSE (partsOf (processor).parameterValues.isOn (ParamIDs::mono));
}

TEST (Parameters, TuneAndBendSnapToHundredths)
{
    KettlewaxAudioProcessor processor;
    for (auto* id : { ParamIDs::tune, ParamIDs::pbend })
    {
        SCOPED_TRACE (id);
        testhelpers::setParameter (processor, id, 3.14159f);
        // The tolerance tells the two cases apart: an unsnapped 3.14159 would be 0.00159 away from
        // 3.14 and fail.
        EXPECT_NEAR (partsOf (processor).parameterValues.get (id), 3.14f, 1.0e-4f);
    }

    // Attack is the counterexample, a range with step 0. Had it been snapped to 3.14 it would miss
    // by 0.00159, more than the 0.001 left for rounding on the way through the skewed range.
    testhelpers::setParameter (processor, ParamIDs::attack, 3.14159f);
    EXPECT_NEAR (partsOf (processor).parameterValues.get (ParamIDs::attack), 3.14159f, 1.0e-3f);
}

TEST (Parameters, AnyChangeMarksThePresetModified)
{
    for (auto& spec : parameterTable())
    {
        SCOPED_TRACE (spec.id);
        // A new processor for each parameter, because the flag stays set after the first change
        // and would hide a later parameter that fails to set it.
        KettlewaxAudioProcessor processor;
        EXPECT_FALSE (partsOf (processor).handOff.presetModified.load());

        auto* parameter = partsOf (processor).parameters.getParameter (spec.id);
        // Goes to whichever end lies farther away, so the value is sure to change. A switch that
        // defaults to 1 is sent 0; Pitch Bend rests at exactly 0.5 and is sent 1.
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
        EXPECT_TRUE (partsOf (processor).handOff.presetModified.load());
    }
}

TEST (Parameters, ListenerNeverBlocksOnOtherThreads)
{
    KettlewaxAudioProcessor processor;
    std::thread automation (
        [&processor]
        {
            auto* parameter = partsOf (processor).parameters.getParameter (ParamIDs::cutoff);
            // Neighbouring values differ, also where 0.99 wraps to 0, so each call is a real
            // change and reaches the listeners.
            for (int i = 0; i < 1000; ++i)
                parameter->setValueNotifyingHost ((float) (i % 100) / 100.0f);
        });
    // The test thread does nothing but wait here, so a listener that needed it to act would hang
    // the test. Joining also makes the flag written by the other thread visible to the check
    // below.
    automation.join();
    EXPECT_TRUE (partsOf (processor).handOff.presetModified.load());
}

TEST (Parameters, NonFiniteOrOutOfRangeHostValuesAreClampedBeforeUse)
{
    auto processor = testhelpers::makePreparedProcessor();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // A debug build of JUCE asserts on every one of these values; they are sent on purpose.
    const testhelpers::ExpectJuceAssertions hostileValues;

    for (auto& spec : parameterTable())
    {
        auto* parameter = partsOf (*processor).parameters.getParameter (spec.id);
        const auto& raw = partsOf (*processor).parameterValues.raw (spec.id);
        // Switches are held to 0 and 1 whatever their row of the table says about the range.
        const float lowest = spec.isBool ? 0.0f : spec.minimum, highest = spec.isBool ? 1.0f : spec.maximum;

        for (float sent : { nan, inf, -inf, 7.0f, -3.0f })
        {
            // Starts from a value other than the default; otherwise ignoring the bad value would
            // look the same as falling back to the default. Glide, whose default 0 is its lowest
            // value, starts at 2000, and Attack, with default 4, starts at 1.
            parameter->setValueNotifyingHost (
                parameter->convertTo0to1 (spec.defaultValue == lowest ? highest : lowest));
            parameter->setValueNotifyingHost (sent); // as the plug-in wrappers hand a host's value over

            const float value = raw.load();
            ASSERT_TRUE (std::isfinite (value)) << spec.id << " sent " << sent;
            EXPECT_GE (value, lowest) << spec.id << " sent " << sent;
            EXPECT_LE (value, highest) << spec.id << " sent " << sent;
            if (std::isnan (sent))
            {
                // The tolerance grows with the default: 1.0e-5 for values up to 1, but 0.0035 for
                // Delay Time's 350.
                EXPECT_NEAR (value, spec.defaultValue, 1.0e-5f * juce::jmax (1.0f, std::abs (spec.defaultValue)))
                    << spec.id << ": not a number falls back to the default";
                EXPECT_TRUE (std::isfinite (parameter->getValue())) << spec.id;
            }
        }
    }

    // And the instrument plays on.
    for (auto& spec : parameterTable())
        partsOf (*processor).parameters.getParameter (spec.id)->setValueNotifyingHost (nan);
    const auto out =
        testhelpers::render (*processor,
                             8,
                             512,
                             [] (int block, juce::MidiBuffer& midi)
                             {
                                 if (block == 0)
                                     midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
                             });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i)));
    // Silence is finite too, so the loop above would pass without a sound; the note has to be
    // heard as well.
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.01f);
}

TEST (Parameters, TheValueTableHoldsTheTreesOwnValuesLookedUpByAnyCopyOfTheId)
{
    auto processor = testhelpers::makePreparedProcessor();
    const auto& values = partsOf (*processor).parameterValues;

    for (auto& spec : parameterTable())
    {
        auto* own = partsOf (*processor).parameters.getRawParameterValue (spec.id);
        const juce::String copy (spec.id); // not the table's own pointer
        EXPECT_EQ (values.find (spec.id), own) << spec.id;
        // A lookup that compared pointers would pass the line above and fail here, so the id must
        // be matched by its characters.
        EXPECT_EQ (values.find (copy), own) << spec.id;
        EXPECT_EQ (&values.raw (copy.toRawUTF8()), own) << spec.id;
    }

    // Near misses: other case, a trailing space, the tree's own type name and a prefix shared by
    // several ids. Matching has to be exact and over the whole length.
    for (auto* unknown : { "", "Attack", "attack ", "PARAMS", "fd" })
        EXPECT_EQ (values.find (unknown), nullptr) << unknown;

    // Writes through the non-const table and reads through the const reference, to show that both
    // are views of one atomic and no value is cached.
    partsOf (*processor).parameterValues.raw (ParamIDs::cutoff).store (42.0f);
    EXPECT_EQ (values.get (ParamIDs::cutoff), 42.0f);
    partsOf (*processor).parameterValues.raw (ParamIDs::mono).store (0.75f);
    EXPECT_TRUE (values.isOn (ParamIDs::mono));
}
