/*
 * Runs the cutoff filter and the preamp together, chunk by chunk, and redoes the block if the
 * filter gave a non-finite value. Each filtered frame goes straight into the preamp's pass, while
 * a running probe records whether it was finite. The verdict comes only after the last chunk, when
 * work and the preamp have already moved on, so a copy of the preamp taken beforehand makes the
 * second run possible.
 */
#include "CutoffPreampPass.h"

namespace dsp
{
namespace
{
    using PreampPass = Preamp::Pass<2>;

    /** The pass over the block; whether every output of the cutoff was a finite number. */
    inline __attribute__ ((always_inline)) bool runPass (CutoffFilter& cutoff,
                                                         const CutoffFilter::Settings& cutoffSettings,
                                                         PreampPass& pass,
                                                         float* const* channels,
                                                         int numSamples) noexcept
    {
        // x * 0 is 0 for every finite x and NaN for the rest, so one sum watches every output.
        dsp::Float4 probe {};

        for (int start = 0; start < numSamples; start += PreampPass::chunkSize)
        {
            const int n = juce::jmin (PreampPass::chunkSize, numSamples - start);
            float* chunk[2] = { channels[0] + start, channels[1] + start };
            pass.beginChunk (n);

            // The filter compares the knob with the last one applied, so chunks after the first
            // skip the mapping.
            cutoff.processFrames (chunk,
                                  n,
                                  cutoffSettings,
                                  [&] (int i, dsp::Float4 y) noexcept KETTLEWAX_INLINE_LAMBDA
                                  {
                                      probe += y * 0.0f;
                                      pass.frame (i, y);
                                  });

            pass.endChunk (chunk, n);
        }

        pass.finish();
        // Only lanes 0 and 1 carry channels. A NaN in either makes the comparison false; with no
        // samples the probe stays 0 and the block counts as finite.
        return probe[0] + probe[1] == 0.0f;
    }
} // namespace

bool cutoffThenPreamp (CutoffFilter& cutoff,
                       const CutoffFilter::Settings& cutoffSettings,
                       Preamp& preamp,
                       const Preamp::Settings& preampSettings,
                       juce::AudioBuffer<float>& work,
                       int numSamples) noexcept
{
    jassert (work.getNumChannels() >= 2 && numSamples <= work.getNumSamples());

    // Must be taken before beginBlock, so that the rerun's process() starts from the state before
    // this block.
    const Preamp preampBefore = preamp; // a few hundred bytes, for the rare block gone bad
    preamp.beginBlock (preampSettings);
    PreampPass pass (preamp);

    const bool finite = dsp::withWideLanes (
        dsp::wideLanes(),
        [] (auto,
            CutoffFilter* filter,
            const CutoffFilter::Settings* settings,
            PreampPass* preampPass,
            float* const* channels,
            int n) KETTLEWAX_LANES_BODY { return runPass (*filter, *settings, *preampPass, channels, n); },
        &cutoff,
        &cutoffSettings,
        &pass,
        work.getArrayOfWritePointers(),
        numSamples);
    if (finite)
        return false;

    preamp = preampBefore;
    work.clear (0, numSamples);
    // The filter is cleared rather than rolled back, so the bad values in its state can't reach
    // the next block.
    cutoff.reset();
    preamp.process (work, numSamples, preampSettings);
    return true;
}
} // namespace dsp
