/*
 * Exercises the preamp stage by feeding it seeded noise, sines, constants or silence and checking
 * the samples it returns and how often it rebuilds its filters. Helpers generate the input and cut
 * it into blocks, with a knob position for each block. ReferencePreamp computes the same chain in
 * plain form, so a render with a moving knob can be compared with it sample by sample. Audio is
 * processed in place, so a test that compares two renders copies or regenerates its input first. A
 * Preamp must be prepared before its first block, and it carries filter and ramp state from block
 * to block.
 */
#include "dsp/Preamp.h"

#include "dsp/ChainTestSignals.h"
#include "dsp/WideLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int rampSamples = 1440; // 30 ms at 48 kHz

// The phase is worked out afresh from the frame index in double precision, so no error builds up
// over long buffers. Both channels get the same samples.
juce::AudioBuffer<float> sine (int numSamples, float amplitude, double hz, float offset = 0.0f)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c,
                              i,
                              offset
                                  + amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return buffer;
}

// Cycles through the sizes until the buffer is used up, trimming the last block to fit. With { 1,
// 7, 333 } the blocks start at 0, 1, 8, 341, 342 and so on. The knob is read once per block, at
// its first frame. The list must not be empty, and its sizes must be positive for the loop to
// advance.
void runInBlocks (Preamp& preamp,
                  juce::AudioBuffer<float>& buffer,
                  const std::vector<int>& sizes,
                  const std::function<float (int)>& masterAt)
{
    int start = 0;
    for (size_t b = 0; start < buffer.getNumSamples(); ++b)
    {
        const int n = juce::jmin (sizes[b % sizes.size()], buffer.getNumSamples() - start);
        // The view refers to the caller's samples without copying them, so the result lands in the
        // buffer itself. Two channels are assumed.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, n);
        preamp.process (view, n, { masterAt (start) });
        start += n;
    }
}

// The range is half open and must hold at least one frame, because its length is the divisor.
double mean (const juce::AudioBuffer<float>& buffer, int channel, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += buffer.getSample (channel, i);
    return sum / (to - from);
}

/** The 70 Hz shelf and the 8 Hz high-pass as the stage runs them: JUCE's float design,
    transposed direct form II in double precision. */
struct DoubleBiquad
{
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // One pair of delay values per channel. A new design leaves them alone, so changing
    // coefficients mid-stream does not restart the filter.
    double state[2][2] = {};

    void design (const juce::dsp::IIR::Coefficients<float>::Ptr& designed)
    {
        // JUCE stores five values already divided by a0, which is why no a0 is read here.
        const auto* k = designed->getRawCoefficients();
        b0 = k[0];
        b1 = k[1];
        b2 = k[2];
        a1 = k[3];
        a2 = k[4];
    }

    void process (juce::AudioBuffer<float>& buffer, int start, int n)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto& [s1, s2] = state[c];
            for (int i = start; i < start + n; ++i)
            {
                const double x = buffer.getSample (c, i), y = x * b0 + s1;
                // This must come before the update of s2, because it needs the value s2 held from
                // the previous sample.
                s1 = x * b1 - y * a1 + s2;
                s2 = x * b2 - y * a2;
                // Only the output is rounded to float; the state is fed from the unrounded y,
                // which keeps rounding noise out of the feedback.
                buffer.setSample (c, i, (float) y);
            }
        }
    }
};

/** The stage written out plainly with JUCE's allocating coefficient factories. */
struct ReferencePreamp
{
    using Filter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    Filter high;
    DoubleBiquad low, dc;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> pre, post;
    // The running low-pass value of each channel, from which the band split is made.
    float state[2] = {};
    float split = splitFor (rate);

    // The volatile parameter makes the compiler evaluate the expression at run time instead of
    // folding it to a constant that might round differently. At 48 kHz the result is about 0.0322.
    static float splitFor (volatile double sampleRate)
    {
        return 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * 250.0f / (float) sampleRate);
    }
    // Must match the position the constructor designs for, or a first block at 35 would redesign
    // the filters.
    float last = 0.35f;

    static float postFor (float p)
    {
        // The sine rises from exactly 0 at p = 0 to 1 at p = 0.5 and stays there, so the knob's
        // bottom mutes. At p = 0.5 the decibel part is 0.5 - 7.95 - 1.25 = -8.7, which with 8 dB
        // of pre-gain nets -0.7 dB.
        return std::sin (juce::jmin (2.0f * p, 1.0f) * juce::MathConstants<float>::pi / 2.0f)
               * juce::Decibels::decibelsToGain (2.0f * p * p - 15.9f * p - 2.5f * (1.0f - p));
    }

    void setFilters (float p)
    {
        // Both shelves are flat at p = 0 and reach only 0.3 and 0.4 dB at p = 1. The high shelf's
        // coefficients are assigned into the shared state object, so the filters of both channels
        // pick them up; the high-pass does not depend on p.
        low.design (Coefficients::makeLowShelf (rate, 70.0f, 0.7f, juce::Decibels::decibelsToGain (0.3f * p)));
        *high.state = *Coefficients::makeHighShelf (rate, 12000.0f, 0.7f, juce::Decibels::decibelsToGain (0.4f * p));
        dc.design (Coefficients::makeHighPass (rate, 8.0f));
    }

    ReferencePreamp()
    {
        high.prepare ({ rate, 1 << 16, 2 });
        pre.reset (rate, 0.03);
        post.reset (rate, 0.03);
        // 10^0.28 and sin (0.35 pi) 10^-0.34725, through the same float formulas as every block.
        pre.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (16.0f * 0.35f));
        // Setting current and target together means the first block starts at the default gain,
        // with no ramp up from zero.
        post.setCurrentAndTargetValue (postFor (0.35f));
        setFilters (0.35f);
    }

    void block (juce::AudioBuffer<float>& buffer, int start, int n, float master)
    {
        const float p = master * 0.01f;
        // The extra 1e-6 absorbs float rounding, so a step of exactly a tenth of a knob unit, such
        // as 35 to 35.1, does not count as larger.
        if (std::abs (p - last) > 0.001f + 1.0e-6f)
            setFilters (p);
        // Updated even when nothing was redesigned: the comparison is with the previous block, not
        // with the position the filters were last designed for.
        last = p;
        // Repeating an unchanged target leaves a running ramp alone; a new one starts another 30
        // ms ramp from the current value.
        pre.setTargetValue (juce::Decibels::decibelsToGain (16.0f * p));
        post.setTargetValue (postFor (p));

        auto sub = juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) n);
        low.process (buffer, start, n);
        high.process (juce::dsp::ProcessContextReplacing<float> (sub));
        for (int i = start; i < start + n; ++i)
        {
            // Taken once per frame, outside the channel loop. Both channels then share the same
            // gain and the ramp lasts 1440 frames instead of 720.
            const float gIn = pre.getNextValue(), gOut = post.getNextValue();
            for (int c = 0; c < 2; ++c)
            {
                const float x = gIn * buffer.getSample (c, i);
                state[c] += (x - state[c]) * split;
                // The high band is what the low-pass leaves over, so l + h gives back x.
                const float l = state[c], h = x - state[c];
                // Each tanh is divided by its own drive, so quiet signals pass both bands at unity
                // slope and the gain is set by gIn and gOut alone. The squared term makes the low
                // band asymmetric, which creates even harmonics and DC.
                buffer.setSample (c,
                                  i,
                                  (std::tanh (0.7f * (l + 0.17f * l * l)) / 0.7f + 2.0f * std::tanh (0.5f * h)) * gOut);
            }
        }
        // Has to follow the shaper, since the squared term is what produces the DC to be removed.
        dc.process (buffer, start, n);
    }
};

} // namespace

TEST (PreampTest, SmallSignalGainFollowsTheKnob)
{
    struct Case
    {
        float master;
        double netDb;
    };

    for (const auto& [master, netDb] :
         { Case { 10.0f, -12.4 }, Case { 35.0f, -2.35 }, Case { 50.0f, -0.7 }, Case { 100.0f, 2.1 } })
    {
        const float p = master * 0.01f;
        const double formulaDb =
            juce::Decibels::gainToDecibels ((double) Preamp::preGainFor (p) * Preamp::postGainFor (p));
        EXPECT_NEAR (formulaDb, netDb, 0.03) << master;

        Preamp preamp;
        preamp.prepare (rate, 512);
        // At 1e-4 even the full 16 dB of pre-gain, about 6.3 times, leaves the signal in the
        // straight part of the tanh curves, so the measured gain can be held against the formula.
        auto buffer = sine (24000, 1.0e-4f, 1000.0);
        // The init-capture is needed because C++17 lambdas cannot capture a structured binding by
        // name.
        runInBlocks (preamp, buffer, { 512 }, [master = master] (int) { return master; });

        // Measuring from frame 12000 skips the gain ramp and covers 250 whole periods of 1 kHz.
        const double measuredDb =
            juce::Decibels::gainToDecibels (chaintest::amplitudeAt (buffer, 0, 1000.0, 12000, 24000) / 1.0e-4);
        EXPECT_NEAR (measuredDb, formulaDb, 0.02) << master;
    }
}

TEST (PreampTest, KnobAtZeroMutesOnceThePostGainHasLanded)
{
    EXPECT_EQ (Preamp::postGainFor (0.0f), 0.0f);

    // From the last step of the 30 ms ramp on, the input no longer reaches the output: what is
    // left is the 8 Hz high-pass giving back the DC it held, a decay that ends in exact zeros.
    auto render = [] (bool silentAfterRamp)
    {
        // The fixed seed gives both renders the same noise, so they differ only in the part that
        // is cleared.
        auto buffer = chaintest::noiseBuffer (48000, 0.8f, 7);
        if (silentAfterRamp)
            for (int c = 0; c < 2; ++c)
                buffer.clear (c, rampSamples - 1, 48000 - (rampSamples - 1));
        Preamp preamp;
        preamp.prepare (rate, 480);
        runInBlocks (preamp, buffer, { 480 }, [] (int) { return 0.0f; });
        return buffer;
    };

    const auto withInput = render (false);
    const auto withoutInput = render (true);

    EXPECT_GT (withInput.getMagnitude (0, 0, 480), 0.01f); // still gliding down
    for (int c = 0; c < 2; ++c)
        for (int i = rampSamples - 1; i < 48000; ++i)
            ASSERT_EQ (withInput.getSample (c, i), withoutInput.getSample (c, i)) << i;

    EXPECT_LT (withInput.getMagnitude (0, rampSamples, 480), 3.0e-3f);
    EXPECT_LT (withInput.getMagnitude (0, 4800, 4800), 3.0e-4f);
    EXPECT_EQ (withInput.getMagnitude (0, 38400, 9600), 0.0f);
}

TEST (PreampTest, ConstantAndLowInputsLeaveNoDcAtTheOutput)
{
    // Against DC of up to 0.4 entering the 8 Hz high-pass, less than 1e-3 is left.
    for (const float master : { 35.0f, 100.0f })
    {
        Preamp preamp;
        preamp.prepare (rate, 512);
        auto buffer = sine (96000, 0.6f, 50.0, 0.3f); // a DC offset plus a loud low tone
        runInBlocks (preamp, buffer, { 512 }, [master] (int) { return master; });
        // One second holds 50 whole periods of the 50 Hz tone, so the tone averages out and only
        // DC remains in the mean.
        EXPECT_LT (std::abs (mean (buffer, 0, 48000, 96000)), 1.0e-3) << master;

        Preamp constantOnly;
        constantOnly.prepare (rate, 512);
        juce::AudioBuffer<float> constant (2, 96000);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (constant.getWritePointer (c), 0.5f, 96000);
        runInBlocks (constantOnly, constant, { 512 }, [master] (int) { return master; });
        // A constant input has no tone to average away, so the peak itself can be tested once the
        // high-pass has had 1.5 s to settle.
        EXPECT_LT (constant.getMagnitude (0, 72000, 24000), 1.0e-3f) << master;
    }
}

TEST (PreampTest, FiltersAreRebuiltOnlyForStepsOfMoreThanATenth)
{
    struct Case
    {
        float from, to;
        bool rebuilt;
    };

    for (const auto& [from, to, rebuilt] : { Case { 35.0f, 35.0f, false },
                                             Case { 35.0f, 35.05f, false },
                                             Case { 35.0f, 35.1f, false },
                                             Case { 20.0f, 20.1f, false },
                                             Case { 0.0f, 0.1f, false },
                                             Case { 35.0f, 34.9f, false },
                                             Case { 35.0f, 35.2f, true },
                                             Case { 20.0f, 19.8f, true },
                                             Case { 35.0f, 100.0f, true } })
    {
        Preamp preamp;
        preamp.prepare (rate, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();

        // Sets the position the next block is compared with. It may rebuild the filters itself, so
        // the count is read only afterwards.
        preamp.process (buffer, 64, { from });
        const int before = preamp.filterUpdateCount();
        preamp.process (buffer, 64, { to });
        EXPECT_EQ (preamp.filterUpdateCount() - before, rebuilt ? 1 : 0) << from << " -> " << to;
    }
}

TEST (PreampTest, SlowSweepNeverRebuildsTheFilters)
{
    // Each block compares with the previous block's position, so steps of 0.05 never add up.
    Preamp preamp;
    preamp.prepare (rate, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    const int afterPrepare = preamp.filterUpdateCount();

    // The knob travels from 35 to 45 in total, a hundred times the step that is tolerated between
    // two blocks.
    for (int step = 0; step <= 200; ++step)
        preamp.process (buffer, 64, { 35.0f + 0.05f * (float) step });

    EXPECT_EQ (preamp.filterUpdateCount(), afterPrepare);
}

TEST (PreampTest, NewSampleRateStartsFromTheDefaultShelves)
{
    Preamp preamp;
    preamp.prepare (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    preamp.process (buffer, 64, { 80.0f });

    const int beforePrepare = preamp.filterUpdateCount();
    preamp.prepare (96000.0, 64);
    EXPECT_EQ (preamp.filterUpdateCount(), beforePrepare + 1);
    // The knob was at 80 before the second prepare too, yet a rebuild is expected: prepare has
    // gone back to the default position, from which 80 is a large step.
    preamp.process (buffer, 64, { 80.0f });
    EXPECT_EQ (preamp.filterUpdateCount(), beforePrepare + 2);

    preamp.prepare (48000.0, 64);
    preamp.process (buffer, 64, { 35.05f });
    EXPECT_EQ (preamp.filterUpdateCount(), beforePrepare + 3); // the prepare only
}

TEST (PreampTest, MatchesThePlainFormulaSampleBySampleWhileTheKnobMoves)
{
    // Covers a jump up, a slow fall and a jump down. The fall drops 0.05 per 400-frame block, from
    // 100 to 99.55, too little per block to redesign the shelves, so both sides must keep the ones
    // made for 100.
    auto masterAt = [] (int start)
    {
        if (start < 4000)
            return 35.0f;
        if (start < 8000)
            return 100.0f;
        if (start < 12000)
            return 100.0f - 0.05f * (float) ((start - 8000) / 400);
        return 5.0f;
    };

    auto expected = chaintest::noiseBuffer (16000, 0.9f, 23);
    auto actual = expected;

    ReferencePreamp reference;
    for (int start = 0; start < expected.getNumSamples(); start += 400)
        reference.block (expected, start, 400, masterAt (start));

    Preamp preamp;
    preamp.prepare (rate, 400);
    runInBlocks (preamp, actual, { 400 }, masterAt);

    EXPECT_LT (chaintest::maxAbsDifference (expected, actual), 1.0e-6f);
}

TEST (PreampTest, AOneUlpChangeInTheInputStaysAOneUlpSizedChangeInTheOutput)
{
    // The filters with poles near z = 1 (the 70 Hz shelf, the 8 Hz high-pass) must not turn
    // rounding differences upstream, such as a faster function one unit in the last place off,
    // into a wander of their own: the output moves by no more than rounding does.
    for (const float master : { 35.0f, 100.0f })
    {
        auto input = chaintest::noiseBuffer (48000, 0.9f, 41);
        auto nudged = input;
        // Raises about seven samples in a hundred to the next representable float; the fixed seed
        // keeps the choice the same on each run.
        juce::Random random (5);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < nudged.getNumSamples(); ++i)
                if (random.nextInt (100) < 7)
                    nudged.setSample (c, i, std::nextafter (nudged.getSample (c, i), 2.0f));

        for (auto* buffer : { &input, &nudged })
        {
            Preamp preamp;
            preamp.prepare (rate, 512);
            runInBlocks (preamp, *buffer, { 512 }, [master] (int) { return master; });
        }

        EXPECT_LT (chaintest::maxAbsDifference (input, nudged), 1.0e-6f) << master; // -120 dBFS
    }
}

TEST (PreampTest, BlockSizeDoesNotChangeTheResult)
{
    const auto input = chaintest::noiseBuffer (9000, 0.7f, 31);

    auto whole = input;
    Preamp one;
    one.prepare (rate, 9000);
    runInBlocks (one, whole, { 9000 }, [] (int) { return 72.0f; });

    auto pieces = input;
    Preamp many;
    many.prepare (rate, 512);
    // No size exceeds the 512 announced to prepare. The knob's move from the default to 72 ramps
    // over many of these small blocks, so the ramp has to carry on across their boundaries.
    const std::vector<int> oddSizes { 1, 7, 333 };
    const std::function<float (int)> constant = [] (int) { return 72.0f; };
    runInBlocks (many, pieces, oddSizes, constant);

    EXPECT_LT (chaintest::maxAbsDifference (whole, pieces), 1.0e-6f);
}

TEST (PreampTest, TheAvx2BuildGivesTheFloatsOfTheBaselineBuild)
{
    if (! dsp::wideLanes())
        GTEST_SKIP() << "no AVX2 build on this processor or in this build";

    // Sets the switch for one scope and puts the former value back on leaving it, even by an early
    // return, so later tests are unaffected.
    struct WideLanes
    {
        explicit WideLanes (bool on) : before (dsp::wideLanesSwitch().exchange (on)) {}
        ~WideLanes() { dsp::wideLanesSwitch() = before; }
        bool before;
    };

    struct Case
    {
        const char* name;
        double sampleRate;
        int channels;
        std::vector<int> sizes;
        float amplitude;
        std::function<float (int)> masterAt;
    };

    const auto gliding = [] (int start) { return start < 3000 ? 35.0f : (start < 6000 ? 100.0f : 0.0f); };
    const auto steady = [] (int) { return 50.0f; };

    // An AVX2 register holds eight floats, so sizes such as 1, 7, 65 and 333 leave remainders or
    // never fill a register, while 64 and 512 divide evenly.
    const std::vector<Case> cases {
        { "48 kHz, odd blocks, knob moving", 48000.0, 2, { 1, 7, 333, 64, 65, 3 }, 0.9f, gliding },
        { "8 kHz, one block", 8000.0, 2, { 4096 }, 0.5f, steady },
        { "44.1 kHz, blocks of 2 and 63", 44100.0, 2, { 2, 63 }, 0.7f, gliding },
        { "192 kHz (the corners raised), loud", 192000.0, 2, { 512, 5 }, 40.0f, steady },
        { "96 kHz, mono", 96000.0, 1, { 100, 1, 31 }, 0.9f, gliding },
    };

    for (const auto& c : cases)
    {
        // Noise with a stretch of silence (the filters' flush) and, past the middle, a few
        // values that are not numbers.
        auto input = chaintest::noiseBuffer (12000, c.amplitude, 77);
        input.clear (2000, 2500);
        if (c.channels == 2)
        {
            input.setSample (0, 9001, std::numeric_limits<float>::infinity());
            input.setSample (1, 9500, std::numeric_limits<float>::quiet_NaN());
        }

        juce::AudioBuffer<float> outputs[2];
        for (const bool wide : { false, true })
        {
            // Declared before the Preamp, so the choice is in force while it is built, prepared
            // and run, and is undone only after it is destroyed.
            const WideLanes lanes (wide);
            auto& work = outputs[wide ? 1 : 0];
            work.makeCopyOf (input);

            Preamp preamp;
            preamp.prepare (c.sampleRate, 4096);
            int start = 0;
            for (size_t b = 0; start < work.getNumSamples(); ++b)
            {
                const int n = juce::jmin (c.sizes[b % c.sizes.size()], work.getNumSamples() - start);
                // The channel count comes from the case, so the mono run passes on channel 0
                // alone; runInBlocks is fixed to two channels.
                juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), c.channels, start, n);
                preamp.process (view, n, { c.masterAt (start) });
                start += n;
            }
        }

        // Compares bits instead of values, because a NaN is unequal even to itself and 0 equals -0
        // under ==.
        for (int channel = 0; channel < c.channels; ++channel)
            EXPECT_EQ (std::memcmp (outputs[0].getReadPointer (channel),
                                    outputs[1].getReadPointer (channel),
                                    sizeof (float) * (size_t) input.getNumSamples()),
                       0)
                << c.name << ", channel " << channel;
    }
}
