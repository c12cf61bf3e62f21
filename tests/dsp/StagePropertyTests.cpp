#include "ChainTestSignals.h"
#include "support/AllocationCounter.h"

#include "dsp/CutoffFilter.h"
#include "dsp/DoublerFlanger.h"
#include "dsp/OutputLimiter.h"
#include "dsp/Preamp.h"
#include "dsp/ReverbStage.h"
#include "dsp/Saturator.h"
#include "dsp/Smash.h"
#include "dsp/StereoDelay.h"
#include "dsp/Wobble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

// The properties every stage of the chain and the output limiter share, run over each of them
// through the one stage shape. Each stage's own behaviour is tested in its own file.
namespace
{
using chaintest::noiseBuffer;

//==============================================================================
/** One knob of a stage's settings and the ends of its range. */
template <typename Settings>
struct KnobRange
{
    float Settings::*knob;
    float lowest, highest;
};

/** The defaults, every knob alone at each end of its range, and every corner of the box the
    ranges span (all knobs at one end or the other). */
template <typename Settings>
std::vector<Settings> cornersOf (std::initializer_list<KnobRange<Settings>> ranges)
{
    const std::vector<KnobRange<Settings>> knobs (ranges);
    std::vector<Settings> cases { Settings {} };

    for (const auto& range : knobs)
        for (float end : { range.lowest, range.highest })
        {
            Settings alone;
            alone.*range.knob = end;
            cases.push_back (alone);
        }

    for (size_t corner = 0; corner < ((size_t) 1 << knobs.size()); ++corner)
    {
        Settings atCorner;
        for (size_t k = 0; k < knobs.size(); ++k)
            atCorner.*knobs[k].knob = ((corner >> k) & 1) != 0 ? knobs[k].highest : knobs[k].lowest;
        cases.push_back (atCorner);
    }

    return cases;
}

/** What the suite needs to know of each stage: a name, the settings at the ends of every knob's
    range, how long it may go on sounding after its input stops (at its default settings, to
    -100 dB), and the most it may put out for input that peaks at 1 (full scale). */
template <typename Stage>
struct StageTraits;

template <>
struct StageTraits<DoublerFlanger>
{
    using S = DoublerFlanger::Settings;
    static constexpr const char* name = "DoublerFlanger";
    static constexpr double tailSeconds = 0.5; // regen 40 % around a line of at most 60 ms
    static constexpr float peakBound = 1.0f; // (1 - mix) x + mix tanh (1.2 y) / 1.2

    static std::vector<S> extremes()
    {
        auto cases = cornersOf<S> ({ { &S::manualPercent, 0.0f, 100.0f },
                                     { &S::widthPercent, 0.0f, 100.0f },
                                     { &S::speedHz, 0.03f, 20.0f },
                                     { &S::regenPercent, 0.0f, 95.0f },
                                     { &S::mixPercent, 0.0f, 100.0f } });
        const auto doubler = cases.size();
        for (size_t i = 0; i < doubler; ++i)
        {
            cases.push_back (cases[i]);
            cases.back().doublerMode = false;
        }
        return cases;
    }
};

template <>
struct StageTraits<StereoDelay>
{
    using S = StereoDelay::Settings;
    static constexpr const char* name = "StereoDelay";
    static constexpr double tailSeconds = 4.0; // feedback 40 % every 350 ms
    static constexpr float peakBound = 4.5f; // (1 - mix / 2) x + mix r, with the line held within 4

    static std::vector<S> extremes()
    {
        return cornersOf<S> ({ { &S::timeMs, StereoDelay::minimumTimeMs, StereoDelay::maximumTimeMs },
                               { &S::feedbackPercent, 0.0f, 95.0f },
                               { &S::mixPercent, 0.0f, 100.0f } });
    }
};

template <>
struct StageTraits<ReverbStage>
{
    using S = ReverbStage::Settings;
    static constexpr const char* name = "ReverbStage";
    static constexpr double tailSeconds = 3.0;
    static constexpr float peakBound = 3.0f; // the dry path doubles; the combs add the rest

    static std::vector<S> extremes()
    {
        return cornersOf<S> (
            { { &S::sizePercent, 0.0f, 100.0f }, { &S::dampPercent, 0.0f, 100.0f }, { &S::mixPercent, 0.0f, 100.0f } });
    }
};

template <>
struct StageTraits<Wobble>
{
    using S = Wobble::Settings;
    static constexpr const char* name = "Wobble";
    static constexpr double tailSeconds = 0.02; // a line of 3 + 16 ms at half depth, no feedback
    static constexpr float peakBound = 1.0f; // an interpolated read of the input

    static std::vector<S> extremes()
    {
        return cornersOf<S> ({ { &S::rateHz, (float) Wobble::minimumRateHz, (float) Wobble::maximumRateHz },
                               { &S::depthPercent, 0.0f, 100.0f },
                               { &S::onsetDelayMs, 0.0f, 3000.0f } });
    }
};

template <>
struct StageTraits<Saturator>
{
    using S = Saturator::Settings;
    static constexpr const char* name = "Saturator";
    static constexpr double tailSeconds = 0.01; // the 800 Hz tone split
    static constexpr float peakBound = 1.5f; // the shaper's make-up keeps the level near the input's

    static std::vector<S> extremes()
    {
        return cornersOf<S> (
            { { &S::driveDb, 0.0f, 24.0f }, { &S::tonePercent, -100.0f, 100.0f }, { &S::mixPercent, 0.0f, 100.0f } });
    }
};

template <>
struct StageTraits<Smash>
{
    static constexpr const char* name = "Smash";
    static constexpr double tailSeconds = 0.05; // the 98.3 Hz crossovers ring down
    static constexpr float peakBound = 2.0f; // each band raised by 6 dB, then compressed

    static std::vector<Smash::Settings> extremes() { return { {} }; }
};

template <>
struct StageTraits<CutoffFilter>
{
    using S = CutoffFilter::Settings;
    static constexpr const char* name = "CutoffFilter";
    static constexpr double tailSeconds = 0.01; // a ladder open at its default
    static constexpr float peakBound = 1.5f; // the closing knob adds drive and resonance

    static std::vector<S> extremes() { return cornersOf<S> ({ { &S::cutoffPercent, 0.0f, 100.0f } }); }
};

template <>
struct StageTraits<Preamp>
{
    using S = Preamp::Settings;
    static constexpr const char* name = "Preamp";
    static constexpr double tailSeconds = 0.3; // the 8 Hz high-pass lets the last DC go slowly
    static constexpr float peakBound = 1.25f; // saturators, then a level that falls as the drive rises

    static std::vector<S> extremes() { return cornersOf<S> ({ { &S::masterPercent, 0.0f, 100.0f } }); }
};

template <>
struct StageTraits<OutputLimiter>
{
    static constexpr const char* name = "OutputLimiter";
    static constexpr double tailSeconds = 0.0; // no memory of the signal, only of its gain
    static constexpr float peakBound = OutputLimiter::ceiling;

    static std::vector<OutputLimiter::Settings> extremes() { return { {} }; }
};

//==============================================================================
constexpr double rates[] { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 176400.0, 192000.0, 384000.0 };
constexpr int maximumBlock = 512;

template <typename Stage>
std::unique_ptr<Stage> preparedStage (double rate, int maximumBlockSize = maximumBlock)
{
    auto stage = std::make_unique<Stage>();
    stage->prepare (rate, maximumBlockSize);
    return stage;
}

/** Runs the stage over buffer in place, in blocks of the given size (the last one shorter). */
template <typename Stage>
void runInBlocks (Stage& stage,
                  juce::AudioBuffer<float>& buffer,
                  const typename Stage::Settings& settings,
                  int blockSize = maximumBlock)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, n);
        stage.process (block, n, settings);
    }
}

juce::AudioBuffer<float> silence (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    return buffer;
}

/** Full-scale noise with a loud low sine under it: peaks at 1, with energy at every frequency. */
juce::AudioBuffer<float> loudInput (int numSamples, double rate)
{
    auto buffer = noiseBuffer (numSamples, 0.5f, 77);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c,
                              i,
                              buffer.getSample (c, i)
                                  + 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 55.0 * i / rate));
    return buffer;
}

/** The largest magnitude in the buffer from start on, or infinity when anything is not finite. */
float peakOrInfinity (const juce::AudioBuffer<float>& buffer, int start = 0)
{
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = start; i < buffer.getNumSamples(); ++i)
        {
            const float x = buffer.getSample (c, i);
            if (! std::isfinite (x))
                return std::numeric_limits<float>::infinity();
            peak = juce::jmax (peak, std::abs (x));
        }
    return peak;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (std::memcmp (a.getReadPointer (c, i), b.getReadPointer (c, i), sizeof (float)) != 0)
                return false;
    return true;
}

/** Finite inputs far beyond anything the voices hand over, each in one block. (Input that is not
    a number never reaches a stage: the chain screens it.) */
std::vector<std::pair<const char*, juce::AudioBuffer<float>>> extremeInputs()
{
    constexpr int length = 2048;
    constexpr float largest = std::numeric_limits<float>::max();
    std::vector<std::pair<const char*, juce::AudioBuffer<float>>> inputs;

    inputs.emplace_back ("noise at 1e30", noiseBuffer (length, 1.0e30f, 5));

    auto edges = silence (length);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            edges.setSample (c, i, (i / 7) % 2 == 0 ? largest : -largest);
    inputs.emplace_back ("the largest floats", edges);

    return inputs;
}

//==============================================================================
template <typename Stage>
class StageProperties : public ::testing::Test
{
protected:
    using Traits = StageTraits<Stage>;
    using Settings = typename Stage::Settings;
};

struct StageNames
{
    template <typename Stage>
    static std::string GetName (int)
    {
        return StageTraits<Stage>::name;
    }
};

using EveryStage = ::testing::
    Types<DoublerFlanger, StereoDelay, ReverbStage, Wobble, Saturator, Smash, CutoffFilter, Preamp, OutputLimiter>;
TYPED_TEST_SUITE (StageProperties, EveryStage, StageNames);

// The shape itself: what lacks a part of it is no stage.
struct NoSleep
{
    struct Settings
    {
    };
    void prepare (double, int) {}
    void reset() noexcept {}
    void process (juce::AudioBuffer<float>&, int, const Settings&) noexcept {}
};
struct ThrowingProcess
{
    struct Settings
    {
    };
    void prepare (double, int) {}
    void reset() noexcept {}
    void sleep() noexcept {}
    void process (juce::AudioBuffer<float>&, int, const Settings&) {}
};
static_assert (! dsp::isStage<NoSleep>);
static_assert (! dsp::isStage<ThrowingProcess>);
static_assert (dsp::isStage<OutputLimiter> && dsp::isStage<Smash>);
} // namespace

//==============================================================================
TYPED_TEST (StageProperties, SilenceInGivesSilenceOutAtEveryExtremeAndRate)
{
    for (double rate : rates)
    {
        const auto extremes = TestFixture::Traits::extremes();
        for (size_t index = 0; index < extremes.size(); ++index)
        {
            auto stage = preparedStage<TypeParam> (rate);
            auto out = silence ((int) (0.25 * rate));
            runInBlocks (*stage, out, extremes[index]);
            ASSERT_EQ (peakOrInfinity (out), 0.0f) << "extreme " << index << " at " << rate << " Hz";
        }
    }
}

TYPED_TEST (StageProperties, OnceTheInputStopsItFallsSilentWithinItsTail)
{
    for (double rate : rates)
    {
        auto stage = preparedStage<TypeParam> (rate);
        const typename TestFixture::Settings defaults {};

        auto burst = loudInput ((int) (0.2 * rate), rate);
        runInBlocks (*stage, burst, defaults);

        const int tail = (int) (TestFixture::Traits::tailSeconds * rate);
        auto after = silence (tail + (int) (0.1 * rate));
        runInBlocks (*stage, after, defaults);
        EXPECT_LT (peakOrInfinity (after, tail), 1.0e-5f) << "at " << rate << " Hz";
    }
}

TYPED_TEST (StageProperties, FiniteAndBoundedAtEveryExtremeAndRate)
{
    for (double rate : rates)
    {
        const auto input = loudInput ((int) (0.5 * rate), rate);

        const auto extremes = TestFixture::Traits::extremes();
        for (size_t index = 0; index < extremes.size(); ++index)
        {
            auto stage = preparedStage<TypeParam> (rate);
            auto out = input;
            runInBlocks (*stage, out, extremes[index]);
            ASSERT_LE (peakOrInfinity (out), TestFixture::Traits::peakBound)
                << "extreme " << index << " at " << rate << " Hz";
        }
    }
}

TYPED_TEST (StageProperties, AfterResetItGivesWhatAStageThatHeardNothingGives)
{
    // Reset forgets the signal, not the settings: the glides and the LFO go on. So the stage is
    // compared with one that went through the same settings and the same number of samples,
    // but of silence.
    constexpr double rate = 48000.0;
    const auto heard = loudInput (24000, rate);
    const auto probe = noiseBuffer (9600, 0.5f, 31);

    for (const auto& settings : TestFixture::Traits::extremes())
    {
        auto stage = preparedStage<TypeParam> (rate);
        auto loud = heard;
        runInBlocks (*stage, loud, settings);
        stage->reset();
        auto afterReset = probe;
        runInBlocks (*stage, afterReset, settings);

        auto untouched = preparedStage<TypeParam> (rate);
        auto quiet = silence (heard.getNumSamples());
        runInBlocks (*untouched, quiet, settings);
        untouched->reset();
        auto expected = probe;
        runInBlocks (*untouched, expected, settings);

        ASSERT_TRUE (sameSamples (afterReset, expected));
    }
}

TYPED_TEST (StageProperties, ProcessResetAndSleepAllocateNothing)
{
    for (double rate : { 8000.0, 48000.0, 192000.0 })
    {
        auto stage = preparedStage<TypeParam> (rate);
        auto input = loudInput (maximumBlock, rate);
        const auto extremes = TestFixture::Traits::extremes();

        ScopedAllocationCounter counter;
        for (const auto& settings : extremes)
            for (int size : { maximumBlock, 1, 7, 64, maximumBlock })
            {
                juce::AudioBuffer<float> block (input.getArrayOfWritePointers(), 2, size);
                stage->process (block, size, settings);
            }
        stage->sleep();
        stage->reset();
        stage->process (input, maximumBlock, extremes.front());
        EXPECT_EQ (counter.count(), 0) << "at " << rate << " Hz";
    }
}

TYPED_TEST (StageProperties, ExtremeInputLeavesNoNaNOnceReset)
{
    // What a stage does with such input is not defined (the chain silences a block that is not
    // finite and resets the stage), but a reset must leave nothing of it behind.
    constexpr double rate = 48000.0;
    const auto probe = noiseBuffer (9600, 0.5f, 41);
    const auto extremes = TestFixture::Traits::extremes();

    for (const auto& [name, input] : extremeInputs())
        for (const auto* settings : { &extremes.front(), &extremes.back() })
        {
            auto stage = preparedStage<TypeParam> (rate);
            auto disturbed = input;
            runInBlocks (*stage, disturbed, *settings);
            stage->reset();
            auto afterReset = probe;
            runInBlocks (*stage, afterReset, *settings);

            auto untouched = preparedStage<TypeParam> (rate);
            auto quiet = silence (input.getNumSamples());
            runInBlocks (*untouched, quiet, *settings);
            untouched->reset();
            auto expected = probe;
            runInBlocks (*untouched, expected, *settings);

            EXPECT_TRUE (std::isfinite (peakOrInfinity (afterReset))) << name;
            EXPECT_TRUE (sameSamples (afterReset, expected)) << name;
        }
}

TYPED_TEST (StageProperties, InputSixtyDecibelsOverFullScaleGivesNoNaN)
{
    constexpr double rate = 48000.0;
    const auto input = noiseBuffer (24000, 1000.0f, 51);

    for (const auto& settings : TestFixture::Traits::extremes())
    {
        auto stage = preparedStage<TypeParam> (rate);
        auto out = input;
        runInBlocks (*stage, out, settings);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_FALSE (std::isnan (out.getSample (c, i))) << "sample " << i;
    }
}

TYPED_TEST (StageProperties, PreparedAtAnotherRateItGivesWhatAFreshStageGives)
{
    // Hosts prepare again at a new rate (and block size) without making a new instance: nothing
    // of the old rate, signal or settings may be heard after it.
    struct Change
    {
        double from, to;
        int toBlock;
    };
    const Change changes[] = { { 44100.0, 8000.0, 512 },
                               { 8000.0, 192000.0, 256 },
                               { 44100.0, 48000.0, 480 },
                               { 48000.0, 48000.0, 512 } };
    const auto extremes = TestFixture::Traits::extremes();

    for (const auto& [from, to, toBlock] : changes)
        for (const auto* settings : { &extremes.front(), &extremes.back() })
        {
            const auto probe = noiseBuffer ((int) (0.1 * to), 0.5f, 61);

            auto stage = preparedStage<TypeParam> (from);
            auto heard = loudInput ((int) (0.3 * from), from);
            runInBlocks (*stage, heard, *settings);
            stage->prepare (to, toBlock);
            auto afterChange = probe;
            runInBlocks (*stage, afterChange, *settings, toBlock);

            auto fresh = preparedStage<TypeParam> (to, toBlock);
            auto expected = probe;
            runInBlocks (*fresh, expected, *settings, toBlock);

            EXPECT_TRUE (sameSamples (afterChange, expected))
                << from << " -> " << to << " Hz, extreme " << (settings == &extremes.front() ? "first" : "last");
        }
}
