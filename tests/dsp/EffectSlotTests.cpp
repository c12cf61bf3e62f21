#include "ChainTestSignals.h"
#include "dsp/EffectSlot.h"
#include "dsp/NoteDivisions.h"

#include <gtest/gtest.h>

using namespace chaintest;

namespace
{
constexpr double rate = 48000.0;
constexpr int fadeSamples = 1440; // 30 ms at 48 kHz

// A stand-in stage of the stage shape that counts its calls and turns its input into a
// recognisable wet signal.
struct ProbeStage
{
    // Has no members, but the type must exist, because the slot passes settings through to
    // process() and runSlot() hands it {}.
    struct Settings
    {
    };

    int resets = 0, processes = 0, sleeps = 0;

    void prepare (double, int) {}
    void reset() noexcept { ++resets; }
    void sleep() noexcept { ++sleeps; }

    void process (juce::AudioBuffer<float>& work, int n, const Settings&) noexcept
    {
        ++processes;
        // The negative gain and the offset keep wet apart from dry: 0.8 becomes -0.15, and even
        // silence becomes 0.25.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                work.setSample (c, i, -0.5f * work.getSample (c, i) + 0.25f);
    }
};

// Works in place on work. The tests pass dry without giving it any samples, so making room in it
// is left to run().
void runSlot (EffectSlot& slot,
              ProbeStage& stage,
              juce::AudioBuffer<float>& work,
              juce::AudioBuffer<float>& dry,
              bool enabled)
{
    slot.run (work, work.getNumSamples(), dry, enabled, stage, {});
}
} // namespace

// Preparing puts the fader directly at 1 or 0, with no fade from a previous position.
TEST (EffectSlot, PreparesFromThePowerSwitch)
{
    EffectSlot on, off;
    on.prepare (rate, true);
    off.prepare (rate, false);

    EXPECT_FALSE (on.isIdle());
    EXPECT_EQ (on.faderValue(), 1.0f);
    EXPECT_TRUE (off.isIdle());
    EXPECT_EQ (off.faderValue(), 0.0f);
}

TEST (EffectSlot, EachFadeSampleIsTheExactLinearMixOfDryAndWet)
{
    EffectSlot slot;
    slot.prepare (rate, true);
    ProbeStage stage;
    juce::AudioBuffer<float> dry;

    // The 100 samples after the fade check that the output there is exactly the dry input.
    const auto input = noise (fadeSamples + 100, 0.8f);
    auto work = stereo (input);
    runSlot (slot, stage, work, dry, false);

    // The fader an independent ramp would give: 1 down to 0 in 1440 equal steps.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> reference;
    reference.reset (rate, 0.03);
    reference.setCurrentAndTargetValue (1.0f);
    reference.setTargetValue (0.0f);

    for (int i = 0; i < work.getNumSamples(); ++i)
    {
        // The fader moves before it is used, so the first sample already gets 1439/1440 of the wet
        // signal, and the last one of the fade, index 1439, is fully dry.
        const float v = reference.getNextValue();
        EXPECT_NEAR (v, i < fadeSamples ? 1.0f - (float) (i + 1) / fadeSamples : 0.0f, 1.0e-4f);

        const float dryValue = input[(size_t) i];
        const float wetValue = -0.5f * dryValue + 0.25f;
        // The comparison is exact, so it depends on this very form of the sum. An equivalent one,
        // such as dry + v * (wet - dry), could round differently.
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (work.getSample (c, i), (1.0f - v) * dryValue + v * wetValue) << "sample " << i;
    }
}

TEST (EffectSlot, SleepsAfterTheFadeAndWakesCleared)
{
    EffectSlot slot;
    slot.prepare (rate, true);
    ProbeStage stage;
    juce::AudioBuffer<float> dry;
    auto work = silence (512);

    // 1440 samples of fade take three blocks of 512; the stage runs through all of them.
    for (int block = 0; block < 3; ++block)
        runSlot (slot, stage, work, dry, false);

    // After 1536 samples the fader is at zero, but the slot has not noticed yet; the next run
    // finds it there, goes idle and leaves both stage and buffer alone.
    EXPECT_EQ (stage.processes, 3);
    EXPECT_FALSE (slot.isIdle());

    auto untouched = stereo (noise (512, 0.5f));
    auto copy = untouched;
    runSlot (slot, stage, untouched, dry, false);
    EXPECT_TRUE (slot.isIdle());
    EXPECT_EQ (stage.processes, 3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (untouched.getSample (c, i), copy.getSample (c, i));

    // Waking resets the stage once and fades in from zero, so after one block the fader stands at
    // 512 / 1440, about 0.36.
    runSlot (slot, stage, work, dry, true);
    EXPECT_EQ (stage.resets, 1);
    EXPECT_FALSE (slot.isIdle());
    EXPECT_TRUE (slot.isFading());
    EXPECT_NEAR (slot.faderValue(), 512.0f / fadeSamples, 1.0e-5f);
}

TEST (EffectSlot, TellsItsStageOnceWhenItFallsAsleep)
{
    EffectSlot slot;
    slot.prepare (rate, true);
    ProbeStage stage;
    juce::AudioBuffer<float> dry;
    auto work = silence (512);

    // Three blocks of fade, then the fourth finds it faded out: one sleep, however long it stays off.
    for (int block = 0; block < 8; ++block)
    {
        runSlot (slot, stage, work, dry, false);
        EXPECT_EQ (stage.sleeps, block < 3 ? 0 : 1) << "block " << block;
    }

    // Woken and faded out again: asleep once more.
    for (int block = 0; block < 4; ++block)
        runSlot (slot, stage, work, dry, true);
    // The four blocks on were 2048 samples, enough to reach 1 again, so this is a full fade: three
    // blocks down and a second sleep in the fourth. The single reset came from the one wake.
    for (int block = 0; block < 4; ++block)
        runSlot (slot, stage, work, dry, false);
    EXPECT_EQ (stage.sleeps, 2);
    EXPECT_EQ (stage.resets, 1);

    // A slot prepared off starts asleep; it has nothing to tell.
    EffectSlot off;
    off.prepare (rate, false);
    ProbeStage unheard;
    runSlot (off, unheard, work, dry, false);
    EXPECT_EQ (unheard.sleeps, 0);
    EXPECT_EQ (unheard.processes, 0);
}

// One block off takes the fader only down to about 0.64, so the stage never slept and must not be
// reset. The way back is a new ramp, and another 512 samples do not finish it.
TEST (EffectSlot, SwitchedBackWithinTheFadeKeepsItsMemory)
{
    EffectSlot slot;
    slot.prepare (rate, true);
    ProbeStage stage;
    juce::AudioBuffer<float> dry;
    auto work = silence (512);

    runSlot (slot, stage, work, dry, false);
    runSlot (slot, stage, work, dry, true);

    EXPECT_EQ (stage.resets, 0);
    EXPECT_EQ (stage.processes, 2);
    EXPECT_TRUE (slot.isFading());
}

TEST (EffectSlot, FullyOnStagePassesItsOutputUntouched)
{
    EffectSlot slot;
    slot.prepare (rate, true);
    ProbeStage stage;
    juce::AudioBuffer<float> dry;

    const auto input = noise (300, 0.7f);
    auto work = stereo (input);
    runSlot (slot, stage, work, dry, true);

    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (work.getSample (0, i), -0.5f * input[(size_t) i] + 0.25f);
}

//==============================================================================
TEST (NoteDivisions, TableRowsInOrder)
{
    // Lengths are in quarter-note beats, so 1/1 is 4. A triplet is two thirds of its plain value
    // (1/8T is 1/3) and a dotted note one and a half times (1/16. is 0.375). Rows rise by length,
    // not by name, so turning the knob up always lengthens the note.
    const std::vector<std::pair<const char*, double>> expected {
        { "1/32", 0.125 }, { "1/16T", 1.0 / 6.0 }, { "1/16", 0.25 }, { "1/8T", 1.0 / 3.0 }, { "1/16.", 0.375 },
        { "1/8", 0.5 },    { "1/4T", 2.0 / 3.0 },  { "1/8.", 0.75 }, { "1/4", 1.0 },        { "1/2T", 4.0 / 3.0 },
        { "1/4.", 1.5 },   { "1/2", 2.0 },         { "1/1", 4.0 }
    };

    // Has to stop the test on a mismatch, as the loop indexes both tables by the same count.
    ASSERT_EQ (noteDivisions.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_STREQ (noteDivisions[i].label, expected[i].first);
        EXPECT_EQ (noteDivisions[i].beats, expected[i].second);
    }
}

// The knob range is split into 13 equal parts: 0.0769 * 13 is just under 1 and stays in row 0,
// while 0.077 * 13 is 1.001 and gives row 1. Position 1.0 would come to 13, one past the end, and
// is held at row 12; positions outside 0 to 1 are held at the nearest end.
TEST (NoteDivisions, KnobPositionSelectsTheRow)
{
    const std::vector<std::pair<float, int>> cases { { 0.0f, 0 },  { 0.0769f, 0 },      { 0.077f, 1 },
                                                     { 0.5f, 6 },  { 8.5f / 13.0f, 8 }, { 0.999f, 12 },
                                                     { 1.0f, 12 }, { -0.2f, 0 },        { 1.5f, 12 } };

    for (auto [position, index] : cases)
    {
        EXPECT_EQ (divisionIndex (position), index) << "position " << position;
        EXPECT_EQ (divisionBeats (position), noteDivisions[(size_t) index].beats);
    }

    EXPECT_STREQ (noteDivisions[(size_t) divisionIndex (0.0f)].label, "1/32");
    EXPECT_STREQ (noteDivisions[(size_t) divisionIndex (1.0f)].label, "1/1");
}
