#include "ChainTestSignals.h"
#include "dsp/NoteDivisions.h"
#include "dsp/Wobble.h"

#include <gtest/gtest.h>

using namespace chaintest;

namespace
{
constexpr double rate = 48000.0;
constexpr int maximumBlock = 1 << 19; // above the longest block these tests hand over

/** A freshly prepared wobble run on silence with the given settings; gives the settings back
    for the blocks that follow. */
Wobble::Settings settle (Wobble& wobble, float rateHz, float depthPercent, float onsetMs, int samples = 24000)
{
    const Wobble::Settings settings { rateHz, depthPercent, onsetMs };
    wobble.prepare (rate, maximumBlock);
    auto quiet = silence (samples);
    wobble.process (quiet, quiet.getNumSamples(), settings);
    return settings;
}

void advance (Wobble& wobble, int samples, const Wobble::Settings& settings)
{
    auto quiet = silence (samples);
    wobble.process (quiet, quiet.getNumSamples(), settings);
}

float positionOf (int index) { return ((float) index + 0.5f) / 13.0f; }
} // namespace

TEST (Wobble, LineHoldsAHundredMilliseconds)
{
    Wobble wobble;
    wobble.prepare (48000.0, maximumBlock);
    EXPECT_EQ (wobble.getLineSize(), 4808);
    EXPECT_EQ (wobble.getEnvelope(), 1.0f);
    EXPECT_EQ (wobble.getSmoothedDelay(), -1.0f);
}

TEST (Wobble, DepthZeroDelaysByExactlyThreeMilliseconds)
{
    Wobble wobble;
    const auto settings = settle (wobble, 7.0f, 0.0f, 0.0f);

    // The 3 ms one-pole stops a float step short of 144 samples: the last 0.001 sample is below
    // what one step can still add to 144.
    EXPECT_NEAR (wobble.getSmoothedDelay(), 144.0f, 2.0e-3f);

    const auto left = sine (4800, 200.0, rate, 0.8f), right = sine (4800, 330.0, rate, -0.6f);
    auto work = stereo (left, right);
    wobble.process (work, work.getNumSamples(), settings);

    for (int i = 144; i < work.getNumSamples(); ++i)
    {
        ASSERT_NEAR (work.getSample (0, i), left[(size_t) i - 144], 5.0e-5f) << "sample " << i;
        ASSERT_NEAR (work.getSample (1, i), right[(size_t) i - 144], 5.0e-5f);
    }
}

TEST (Wobble, FirstSampleJumpsToTheTargetDelay)
{
    // Straight after prepare: depth 0.5, phase 0, so the target is the centre 3 + 8 ms.
    Wobble wobble;
    wobble.prepare (rate, maximumBlock);
    advance (wobble, 1, Wobble::Settings {});
    EXPECT_FLOAT_EQ (wobble.getSmoothedDelay(), 144.0f + 384.0f);

    // After waking, likewise no sweep from 0.
    const auto still = settle (wobble, 2.0f, 0.0f, 0.0f);
    wobble.reset();
    EXPECT_EQ (wobble.getSmoothedDelay(), -1.0f);
    advance (wobble, 1, still);
    EXPECT_FLOAT_EQ (wobble.getSmoothedDelay(), 144.0f);
}

TEST (Wobble, OnsetDelayHoldsTheSwingBack)
{
    Wobble wobble;
    const auto settings = settle (wobble, 2.0f, 50.0f, 1000.0f);
    ASSERT_GT (wobble.getEnvelope(), 0.99f);

    wobble.noteStarted();
    EXPECT_EQ (wobble.getOnsetCountdown(), 48000);

    advance (wobble, 2400, settings); // 50 ms
    EXPECT_LT (wobble.getEnvelope(), 0.14f);

    advance (wobble, 48000 - 2400, settings); // until 1 s after the note-on
    EXPECT_EQ (wobble.getOnsetCountdown(), 0);
    EXPECT_LT (wobble.getEnvelope(), 1.0e-6f);

    advance (wobble, 9600, settings); // 200 ms later
    EXPECT_NEAR (wobble.getEnvelope(), 1.0f - std::exp (-1.0f), 0.01f);

    // A fresh note-on restarts the countdown.
    wobble.noteStarted();
    EXPECT_EQ (wobble.getOnsetCountdown(), 48000);
}

TEST (Wobble, ShortOnsetDelaysChangeNothing)
{
    Wobble wobble;
    const auto settings = settle (wobble, 2.0f, 50.0f, 4.9f);
    wobble.noteStarted();
    EXPECT_EQ (wobble.getOnsetCountdown(), 0);
    advance (wobble, 480, settings);
    EXPECT_GT (wobble.getEnvelope(), 0.99f);

    advance (wobble, 0, { 2.0f, 50.0f, 5.0f }); // an empty block takes the new knob
    wobble.noteStarted();
    EXPECT_EQ (wobble.getOnsetCountdown(), 240);
}

TEST (Wobble, SweepStaysWithinTheDepthRange)
{
    Wobble wobble;
    const auto settings = settle (wobble, 20.0f, 100.0f, 0.0f);

    float lowest = 1.0e9f, highest = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        advance (wobble, 1, settings);
        lowest = juce::jmin (lowest, wobble.getSmoothedDelay());
        highest = juce::jmax (highest, wobble.getSmoothedDelay());
    }

    EXPECT_GE (lowest, 144.0f - 0.01f); // 3 ms
    EXPECT_LE (highest, 144.0f + 1536.0f + 0.01f); // 35 ms
    EXPECT_GT (highest - lowest, 500.0f); // the one-pole shaves the 20 Hz swing but it sweeps
}

TEST (Wobble, SyncRatesAndClamps)
{
    struct Case
    {
        double bpm;
        int division;
        float expectedHz;
    };

    const Case cases[] {
        { 120.0, 8, 2.0f }, { 120.0, 12, 0.5f }, { 20.0, 12, 1.0f / 12.0f }, { 300.0, 0, 20.0f }, { 120.0, 0, 16.0f },
    };

    for (auto& c : cases)
        EXPECT_FLOAT_EQ (Wobble::effectiveRateHz (3.0f, true, positionOf (c.division), c.bpm), c.expectedHz)
            << noteDivisions[(size_t) c.division].label << " at " << c.bpm;

    EXPECT_EQ (Wobble::effectiveRateHz (3.0f, false, 0.0f, 120.0), 3.0f);
    EXPECT_EQ (Wobble::effectiveRateHz (3.0f, true, 1.0f, 1.0), 0.05f); // below the slowest rate
}
