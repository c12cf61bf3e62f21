/*
 * Checks a stereo delay through its public calls: mix law, echo position, time glide, tempo sync,
 * and the limits and decay of its feedback loop. The tests that process audio first run settle,
 * then either repeat the settings it returns or hand over a new time to start a glide. Audio is
 * processed in place, so results are compared with a known impulse, a copy or a bound. The tempo
 * tests call a static function and need no delay object.
 */
#include "ChainTestSignals.h"
#include "dsp/NoteDivisions.h"
#include "dsp/StereoDelay.h"

#include <gtest/gtest.h>

using namespace chaintest;

namespace
{
constexpr double rate = 48000.0;
constexpr int maximumBlock = 1 << 19; // above the longest block these tests hand over

/** A delay with its glides settled on the given settings and its lines cleared; gives the
    settings back for the blocks that follow. */
StereoDelay::Settings settle (StereoDelay& delay, float timeMs, float feedback, float mix)
{
    // The 4800 quiet samples last 100 ms at 48 kHz, longer than the 80 ms time glide, so the set
    // time is reached before a test begins. The reset comes last: it empties the lines but must
    // leave the glides where they arrived.
    const StereoDelay::Settings settings { timeMs, feedback, mix };
    delay.prepare (rate, maximumBlock);
    auto quiet = silence (4800);
    delay.process (quiet, quiet.getNumSamples(), settings);
    delay.reset();
    return settings;
}

/** The knob position that selects a row of the division table. */
float positionOf (const char* label)
{
    // Aims at the middle of one of 13 equal slots, away from the borders where rounding could pick
    // a neighbour: row 8 gives 8.5 / 13, about 0.654.
    for (size_t i = 0; i < noteDivisions.size(); ++i)
        if (juce::String (noteDivisions[i].label) == label)
            return ((float) i + 0.5f) / 13.0f;

    // A non-fatal failure, since gtest's fatal assertions cannot be used in a function that
    // returns a value. The caller carries on with position 0, but the test is still marked as
    // failed.
    ADD_FAILURE() << "no division " << label;
    return 0.0f;
}
} // namespace

TEST (StereoDelay, LineHoldsTwoPointTwoSeconds)
{
    StereoDelay delay;
    delay.prepare (48000.0, maximumBlock);
    // 2.2 s at 48 kHz is 105600 samples, which leaves 200 ms above the longest settable time of
    // 2000 ms.
    EXPECT_EQ (delay.getLineSize(), 105600);
    EXPECT_EQ (delay.getCurrentTimeMs(), 350.0f);
}

TEST (StereoDelay, MixLawAndFirstEchoAtTheSetTime)
{
    const float mixes[] { 0.0f, 25.0f, 50.0f, 100.0f };
    const float times[] { 10.0f, 350.0f, 2000.0f };

    for (float mix : mixes)
        for (float timeMs : times)
        {
            StereoDelay delay;
            const auto settings = settle (delay, timeMs, 0.0f, mix);

            // Rounded rather than truncated, because the product can land just below a whole
            // number: 10 ms is sample 480 and 2000 ms is sample 96000.
            const int echoAt = (int) std::lround (timeMs * 0.001 * rate);
            auto work = silence (echoAt + 50);
            work.setSample (0, 0, 1.0f);
            work.setSample (1, 0, -0.5f);
            delay.process (work, work.getNumSamples(), settings);

            // The dry signal loses only half of what the echo gains. At 25 % the impulse keeps
            // 0.875 and its echo has 0.25; at 100 % they are 0.5 and 1.
            const float x = mix * 0.01f;
            EXPECT_FLOAT_EQ (work.getSample (0, 0), 1.0f - x / 2.0f);
            EXPECT_FLOAT_EQ (work.getSample (1, 0), -0.5f * (1.0f - x / 2.0f));
            EXPECT_FLOAT_EQ (work.getSample (0, echoAt), x) << timeMs << " ms";
            EXPECT_FLOAT_EQ (work.getSample (1, echoAt), -0.5f * x);

            // Nothing else: the first echo is the raw line, and no feedback makes a second one.
            for (int i = 1; i < work.getNumSamples(); ++i)
            {
                if (i != echoAt)
                {
                    ASSERT_EQ (work.getSample (0, i), 0.0f) << "sample " << i;
                }
            }
        }
}

TEST (StereoDelay, MixZeroIsTheInputExactly)
{
    StereoDelay delay;
    // 123 ms is 5904 samples, so three echoes fall inside the 20000-sample block and would show if
    // any of the line leaked into the output.
    const auto settings = settle (delay, 123.0f, 95.0f, 0.0f);
    auto work = stereo (noise (20000, 0.9f));
    const auto original = work;
    delay.process (work, work.getNumSamples(), settings);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < work.getNumSamples(); ++i)
            ASSERT_EQ (work.getSample (c, i), original.getSample (c, i));
}

TEST (StereoDelay, TimeGlidesLinearlyOverEightyMilliseconds)
{
    StereoDelay delay;
    settle (delay, 350.0f, 40.0f, 25.0f);
    const StereoDelay::Settings longest { 2000.0f, 40.0f, 25.0f };

    // The 80 ms glide is 3840 samples, cut here into 1920 + 1919 + 1. Handing over the same target
    // again must not restart it: halfway is 1175 ms, and only the very last sample lands on 2000
    // exactly.
    auto half = silence (1920);
    delay.process (half, half.getNumSamples(), longest);
    EXPECT_NEAR (delay.getCurrentTimeMs(), 350.0f + 1650.0f / 2.0f, 0.05f);

    auto almost = silence (1919);
    delay.process (almost, almost.getNumSamples(), longest);
    EXPECT_LT (delay.getCurrentTimeMs(), 2000.0f);

    auto last = silence (1);
    delay.process (last, 1, longest);
    EXPECT_EQ (delay.getCurrentTimeMs(), 2000.0f);
}

TEST (StereoDelay, TempoSyncExamplesAndClamps)
{
    struct Case
    {
        double bpm;
        const char* division;
        float expectedMs;
    };

    // A quarter note lasts 60000 / bpm ms and a triplet two thirds of its plain value: 1/16T at
    // 300 bpm is 200 / 4 * 2 / 3 = 33.3 ms. 1/4 at 20 bpm would be 3000 ms and is held at 2000.
    // The knob's 777 must not show through while sync is on.
    const Case cases[] {
        { 120.0, "1/4", 500.0f },  { 120.0, "1/1", 2000.0f },         { 60.0, "1/1", 2000.0f },
        { 300.0, "1/32", 25.0f },  { 20.0, "1/4T", 2000.0f },         { 20.0, "1/4", 2000.0f },
        { 20.0, "1/8T", 1000.0f }, { 300.0, "1/16T", 100.0f / 3.0f },
    };

    for (auto& c : cases)
        EXPECT_FLOAT_EQ (StereoDelay::effectiveTimeMs (777.0f, true, positionOf (c.division), c.bpm), c.expectedMs)
            << c.division << " at " << c.bpm;

    // Without sync the knob's milliseconds are used, clamped to the line's range.
    EXPECT_EQ (StereoDelay::effectiveTimeMs (777.0f, false, 0.0f, 120.0), 777.0f);
    EXPECT_EQ (StereoDelay::effectiveTimeMs (2.0f, false, 0.0f, 120.0), 10.0f);
    EXPECT_EQ (StereoDelay::effectiveTimeMs (9000.0f, false, 0.0f, 120.0), 2000.0f);
}

TEST (StereoDelay, NanNeverEntersAndTheLineStaysWithinFour)
{
    StereoDelay delay;
    const auto settings = settle (delay, 10.0f, 95.0f, 100.0f);

    // Feedback would carry a single NaN round the loop for good, so the lines themselves are
    // inspected as well as the output.
    auto work = stereo (noise (48000, 1.0e6f));
    work.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    work.setSample (1, 200, std::numeric_limits<float>::infinity());
    delay.process (work, work.getNumSamples(), settings);

    for (int c = 0; c < 2; ++c)
        for (float x : delay.getLine (c))
        {
            ASSERT_FALSE (std::isnan (x));
            ASSERT_LE (std::abs (x), 4.0f);
        }

    // Once the disturbance has stopped the echoes decay instead of sticking.
    auto quiet = silence (96000);
    // The 10 ms loop is 480 samples. By sample 90000 it has gone round about 187 times, and 0.95
    // to that power brings even a level of 4 down to roughly 0.0003.
    delay.process (quiet, quiet.getNumSamples(), settings);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < quiet.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (quiet.getSample (c, i)));
    EXPECT_LT (peak (quiet, 90000), 1.0e-3f);
}

TEST (StereoDelay, HighFeedbackEchoesDecay)
{
    StereoDelay delay;
    const auto settings = settle (delay, 100.0f, 95.0f, 100.0f);

    // The noise fills exactly one 100 ms loop. Seven seconds are 70 passes, and 0.95^70 leaves
    // about 0.028 of the amplitude or 0.0008 of the energy, well under the 0.01 allowed.
    auto work = stereo (noise (4800, 0.5f));
    delay.process (work, work.getNumSamples(), settings);

    auto tail = silence (48000 * 8);
    delay.process (tail, tail.getNumSamples(), settings);
    const double first = energy (tail, 0, 48000);
    const double last = energy (tail, 7 * 48000, 48000);
    EXPECT_GT (first, 1.0);
    EXPECT_LT (last, 0.01 * first); // 20 dB down seven seconds later
}
