/*
 * Tests a modulated delay with feedback: the length of its line, its dry path, its wet path
 * against a formula written out here, and the bound on what it stores. Most tests first call
 * settle, which lets the glides arrive before clearing the sound memory, and then process with the
 * same settings so that nothing glides during the measurement. The write position survives that
 * clearing, so delayedCopy has to be told where to start. The feedback test instead raises the
 * regen after settling.
 */
#include "ChainTestSignals.h"
#include "dsp/DoublerFlanger.h"

#include <gtest/gtest.h>

using namespace chaintest;

namespace
{
constexpr double rate = 48000.0;
constexpr int maximumBlock = 1 << 19; // above the longest block these tests hand over

/** A doubler with its glides settled on the given settings and its memory cleared; gives the
    settings back for the blocks that follow. */
DoublerFlanger::Settings
    settle (DoublerFlanger& doubler, float manual, float width, float speed, float regen, float mix, bool doublerMode)
{
    const DoublerFlanger::Settings settings { manual, width, speed, regen, mix, doublerMode };
    doubler.prepare (rate, maximumBlock);
    // This is 100 ms of silence at 48 kHz, processed with the target settings so the glides run
    // without leaving any sound behind.
    auto quiet = silence (4800);
    doubler.process (quiet, quiet.getNumSamples(), settings);
    doubler.reset();
    return settings;
}

/** The formula for one fixed delay without feedback: the float read position of a 4328-sample
    circular line (the settling run leaves the write position at 4800 mod 4328), linear interpolation, the 6 kHz
   one-pole and tanh(1.2 x) / 1.2. */
std::vector<float> delayedCopy (const std::vector<float>& input, double delayMs, int firstWriteIndex)
{
    // Must equal getLineSize() at 48 kHz, because the wrap point affects how the float read
    // position rounds.
    constexpr int size = 4328;
    const auto delaySamples = (float) (delayMs * 0.001 * rate);
    // Comes to about 0.456, so the one-pole below closes about 54 % of the remaining gap with each
    // sample.
    const auto a = (float) std::exp (-juce::MathConstants<double>::twoPi * 6000.0 / rate);
    std::vector<float> line (size, 0.0f);

    std::vector<float> out (input.size());
    float state = 0.0f;
    for (size_t n = 0; n < input.size(); ++n)
    {
        const int writeIndex = (int) ((n + (size_t) firstWriteIndex) % size);
        // With a 10 ms delay and a write index of 472, p is 472 - 480 = -8, which wraps to 4320.
        float p = (float) writeIndex - delaySamples;
        if (p < 0.0f)
            p += (float) size;
        const auto i = (size_t) p;
        const float fraction = p - (float) i;
        // For 0.3 ms, or 14.4 samples, a write index of 472 gives p = 457.6, hence 0.4 of slot 457
        // plus 0.6 of slot 458. The modulo pairs the last slot with slot 0.
        const float r = (1.0f - fraction) * line[i] + fraction * line[(i + 1) % size];

        state += (1.0f - a) * (r - state);
        out[n] = std::tanh (1.2f * state) / 1.2f;
        // Only the input is stored, so this formula holds just for a regen of 0.
        line[(size_t) writeIndex] = input[n];
    }
    return out;
}
} // namespace

TEST (DoublerFlanger, LineLengthFollowsTheSampleRate)
{
    // One object is prepared three times, so the line must grow and shrink again. Its length is 90
    // ms plus 8 samples: 0.09 x 48000 + 8 = 4328.
    DoublerFlanger doubler;
    doubler.prepare (48000.0, maximumBlock);
    EXPECT_EQ (doubler.getLineSize(), 4328);
    doubler.prepare (192000.0, maximumBlock);
    EXPECT_EQ (doubler.getLineSize(), 17288);
    doubler.prepare (44100.0, maximumBlock);
    EXPECT_EQ (doubler.getLineSize(), 8 + 3969);
}

TEST (DoublerFlanger, MixZeroIsTheInputExactly)
{
    DoublerFlanger doubler;
    // High regen and full width keep the wet path busy, so any of it leaking through a mix of 0
    // would show.
    const auto settings = settle (doubler, 70.0f, 100.0f, 5.0f, 95.0f, 0.0f, false);

    const auto input = noise (9600, 0.9f);
    auto work = stereo (input, noise (9600, 0.9f, 99));
    const auto original = work;
    doubler.process (work, work.getNumSamples(), settings);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < work.getNumSamples(); ++i)
            ASSERT_EQ (work.getSample (c, i), original.getSample (c, i));
}

TEST (DoublerFlanger, FullyWetWithoutSweepIsOneDarkenedCopy)
{
    struct Case
    {
        bool doublerMode;
        float manual;
        double delayMs;
    };

    // The two ends of the manual knob in each mode: 10 to 60 ms as a doubler, 0.3 to 8 ms
    // otherwise.
    const Case cases[] { { true, 0.0f, 10.0 }, { true, 100.0f, 60.0 }, { false, 0.0f, 0.3 }, { false, 100.0f, 8.0 } };

    for (auto& c : cases)
    {
        DoublerFlanger doubler;
        const auto settings = settle (doubler, c.manual, 0.0f, 0.4f, 0.0f, 100.0f, c.doublerMode);

        auto input = noise (6000, 0.3f);
        auto work = stereo (input);
        doubler.process (work, work.getNumSamples(), settings);

        // The start index is 472, so the write position wraps after 3856 of the 6000 samples and
        // the comparison covers the wrap.
        const auto expected = delayedCopy (input, c.delayMs, 4800 % 4328);
        for (int i = 0; i < work.getNumSamples(); ++i)
        {
            ASSERT_NEAR (work.getSample (0, i), expected[(size_t) i], 1.0e-6f) << c.delayMs << " ms, sample " << i;
            // With a width of 0 and the same input on both sides, the channels must agree exactly.
            ASSERT_EQ (work.getSample (1, i), work.getSample (0, i));
        }
    }
}

TEST (DoublerFlanger, FeedbackStaysBoundedAtAnySetting)
{
    for (bool doublerMode : { true, false })
        for (float width : { 0.0f, 100.0f })
            for (float speed : { 0.03f, 20.0f })
            {
                DoublerFlanger doubler;
                settle (doubler, 50.0f, width, speed, 95.0f, 100.0f, doublerMode);
                const DoublerFlanger::Settings overdriven {
                    50.0f, width, speed, 400.0f, 100.0f, doublerMode
                }; // regen clamps to 0.95

                // One second of full-scale noise writes the 4328-sample line more than eleven
                // times over, giving the feedback time to build up.
                auto work = stereo (noise (48000, 1.0f), noise (48000, 1.0f, 7));
                doubler.process (work, work.getNumSamples(), overdriven);

                // A stored sample is the input, at most 1, plus the regen times a wet signal that
                // tanh keeps within 1 / 1.2: 1 + 0.95 / 1.2 is about 1.7917. The last term allows
                // for rounding. Without the clamp a regen of 4 could reach about 4.33.
                const float bound = 0.95f / 1.2f + 1.0f + 1.0e-6f;
                for (int c = 0; c < 2; ++c)
                    for (float x : doubler.getLine (c))
                        ASSERT_LE (std::abs (x), bound);
            }
}
