/*
 * Holds a vectorised reverb to the output of juce::Reverb. The comparison tests drive two reverbs
 * through the same calls in the same order on copies of one noise buffer, then demand equal
 * samples, so any extra or missing call on one side would break the match. Kernels are chosen per
 * object and may change between blocks, which is why one test sets a reverb that alternates
 * between them against one that does not. Rates far from normal use are checked only for finite
 * output.
 */
#include "dsp/ReverbStage.h"
#include "dsp/StereoReverb.h"

#include "dsp/ChainTestSignals.h"

#include <gtest/gtest.h>

#include <vector>

// StereoReverb must be juce::Reverb exactly: compared with ==, sample by sample, through
// parameter changes (glides), resets and block sizes.
namespace
{
struct Step
{
    // The step table covers lengths below, at and between multiples of eight, since the kernels
    // work in lanes while the reference goes sample by sample.
    int numSamples;
    float size, damp, mix; // the stage's knobs, percent
    bool resetFirst;
};

// The assertion is fatal but leaves only this helper, not the calling test. A caller that goes on
// to further blocks has to ask HasFatalFailure itself.
void expectIdentical (const juce::AudioBuffer<float>& actual,
                      const juce::AudioBuffer<float>& expected,
                      const char* what)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i))
                << what << ", channel " << c << ", sample " << i;
}

/** Every kernel this processor can run: the 128-bit one always, the AVX one where present. */
std::vector<StereoReverb::Kernel> availableKernels()
{
    // The 128-bit kernel comes first and is listed unconditionally, so the loops over this list
    // never run empty and pass without testing anything.
    std::vector<StereoReverb::Kernel> kernels { StereoReverb::Kernel::sse2 };
    if (StereoReverb::avxAvailable())
        kernels.push_back (StereoReverb::Kernel::avx);
    return kernels;
}

const char* nameOf (StereoReverb::Kernel kernel) { return kernel == StereoReverb::Kernel::avx ? "avx" : "sse2"; }
} // namespace

TEST (StereoReverbTest, MatchesJuceReverbBitForBit)
{
    const std::vector<Step> steps {
        { 4000, 50.0f, 50.0f, 20.0f, false }, // the glides from the defaults
        { 1, 50.0f, 50.0f, 20.0f, false },
        { 7, 100.0f, 0.0f, 100.0f, false }, // glides that start mid-block sizes
        { 333, 100.0f, 0.0f, 100.0f, false },
        { 5000, 0.0f, 100.0f, 60.0f, false },
        { 2000, 70.0f, 30.0f, 40.0f, true }, // a reset keeps positions and glides
        { 512, 70.0f, 30.0f, 40.0f, false },
        { 3, 70.0f, 30.0f, 40.0f, false }, // short blocks: lanes past the end of a block
        { 9, 70.0f, 30.0f, 40.0f, false },
        { 4096, 70.0f, 30.0f, 40.0f, false },
    };

    for (const auto kernel : availableKernels())
        for (const double rate : { 8000.0, 11025.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            SCOPED_TRACE (testing::Message() << nameOf (kernel) << " at " << rate << " Hz");
            juce::Reverb reference;
            StereoReverb ours;
            reference.setSampleRate (rate);
            ours.setSampleRate (rate);
            ours.useKernel (kernel);
            // Without this check a refused kernel choice would go unnoticed, and the run would
            // test a different kernel from the one named in the trace.
            ASSERT_EQ (ours.getKernel(), kernel);

            // Starts again at 1 for each kernel and rate, so all combinations hear the same noise
            // and a failure in one can be compared with the others. Within a run each step gets a
            // new seed.
            juce::int64 seed = 1;
            for (const auto& step : steps)
            {
                // Both sides get the one mapped parameter set, after any reset. Steps that repeat
                // the previous knobs let a glide already under way continue over a block border.
                const auto p = ReverbStage::mapParameters (step.size, step.damp, step.mix);
                if (step.resetFirst)
                {
                    reference.reset();
                    ours.reset();
                }
                reference.setParameters (p);
                ours.setParameters (p);

                auto expected = chaintest::noiseBuffer (step.numSamples, 0.8f, seed++);
                auto actual = expected;
                reference.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), step.numSamples);
                ours.processStereo (actual.getWritePointer (0), actual.getWritePointer (1), step.numSamples);
                expectIdentical (actual, expected, "block");
                // Once one block differs, the stored tails differ too, and every later block would
                // fail only as a consequence.
                if (HasFatalFailure())
                    return;
            }

            // The tail on its own, long enough to pass through every buffer many times.
            juce::AudioBuffer<float> expected (2, 20000), actual (2, 20000);
            // The sized juce::AudioBuffer constructor leaves its samples uninitialised, so both
            // buffers need clearing before they can serve as silent input.
            expected.clear();
            actual.clear();
            reference.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), 20000);
            ours.processStereo (actual.getWritePointer (0), actual.getWritePointer (1), 20000);
            expectIdentical (actual, expected, "tail");
            // Two silent reverbs would also compare equal; this proves that the tail being
            // compared has sound in it.
            EXPECT_GT (expected.getMagnitude (0, 0, 2000), 0.0f);
        }
}

TEST (StereoReverbTest, RatesFarOutsideAnyHostsReturnFiniteOutput)
{
    for (const auto kernel : availableKernels())
        for (const double rate : { 1.0, 100.0, 1234.5678, 1567.0, 3.0e6, 1.0e9 })
        {
            SCOPED_TRACE (testing::Message() << nameOf (kernel) << " at " << rate << " Hz");
            StereoReverb reverb;
            reverb.setSampleRate (rate);
            reverb.useKernel (kernel);
            // Largest size, no damping and full mix: the knob ends at which the tail rings longest
            // and an unstable loop would grow fastest.
            reverb.setParameters (ReverbStage::mapParameters (100.0f, 0.0f, 100.0f));

            auto audio = chaintest::noiseBuffer (4096, 0.8f, 3);
            reverb.processStereo (audio.getWritePointer (0), audio.getWritePointer (1), audio.getNumSamples());
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (audio.getSample (channel, i))) << i;
        }
}

TEST (StereoReverbTest, FreezeAndDefaultsMatchJuceReverb)
{
    juce::Reverb reference;
    StereoReverb ours; // neither prepared: both start at 44.1 kHz with the default parameters

    auto expected = chaintest::noiseBuffer (3000, 0.5f, 99);
    auto actual = expected;
    reference.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), 3000);
    ours.processStereo (actual.getWritePointer (0), actual.getWritePointer (1), 3000);
    expectIdentical (actual, expected, "defaults");

    juce::Reverb::Parameters frozen;
    frozen.freezeMode = 1.0f;
    // At the default width of 1 each output takes only its own side's tail. A smaller width mixes
    // in the other side, so the cross gain is compared as well.
    frozen.width = 0.3f;
    reference.setParameters (frozen);
    ours.setParameters (frozen);
    EXPECT_EQ (ours.getParameters().freezeMode, 1.0f);

    // Freezing shuts the reverb's input off and holds what the first block left in the buffers.
    // The two blocks must therefore run in this order on the same objects.
    expected = chaintest::noiseBuffer (3000, 0.5f, 100);
    actual = expected;
    reference.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), 3000);
    ours.processStereo (actual.getWritePointer (0), actual.getWritePointer (1), 3000);
    expectIdentical (actual, expected, "frozen");
}

TEST (StereoReverbTest, KernelsGiveTheSameFloatsAndShareTheirState)
{
    if (! StereoReverb::avxAvailable())
        GTEST_SKIP() << "no AVX kernel on this processor or in this build";

    // One reverb on the 128-bit kernel throughout, one switching kernels from block to block,
    // with block sizes that start blocks at every offset within the eight-sample lanes.
    StereoReverb steady, switching;
    // Both get their rate and parameters before any audio, so their opening glides begin from the
    // same point.
    for (auto* reverb : { &steady, &switching })
    {
        reverb->setSampleRate (48000.0);
        reverb->setParameters (ReverbStage::mapParameters (80.0f, 40.0f, 70.0f));
    }
    steady.useKernel (StereoReverb::Kernel::sse2);

    const auto input = chaintest::noiseBuffer (30000, 0.8f, 5);
    auto expected = input, actual = input;
    // The reference runs as one block of 30000 samples, so the final comparison also shows that
    // cutting the input into blocks changes nothing.
    steady.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), input.getNumSamples());

    int block = 0;
    for (int done = 0; done < input.getNumSamples(); ++block)
    {
        // Sizes run 1, 38, 75, 112 and so on, wrapping at 700, which puts the block starts at 0,
        // 1, 39 and 114, or 0, 1, 7 and 2 within a lane of eight. The jmin trims the last block to
        // what is left.
        const int n = juce::jmin (1 + (block * 37) % 700, input.getNumSamples() - done);
        // Each kernel picks up the buffers and glides the other has just left, so both must store
        // their state in the same layout.
        switching.useKernel (block % 2 == 0 ? StereoReverb::Kernel::avx : StereoReverb::Kernel::sse2);
        switching.processStereo (actual.getWritePointer (0) + done, actual.getWritePointer (1) + done, n);
        done += n;
    }

    expectIdentical (actual, expected, "switching kernels");
}
