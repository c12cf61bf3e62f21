#include "CutoffPreampPass.h"

namespace dsp
{
bool cutoffThenPreamp (CutoffFilter& cutoff,
                       const CutoffFilter::Settings& cutoffSettings,
                       Preamp& preamp,
                       const Preamp::Settings& preampSettings,
                       juce::AudioBuffer<float>& work,
                       int numSamples) noexcept
{
    jassert (work.getNumChannels() >= 2 && numSamples <= work.getNumSamples());

    using PreampPass = Preamp::Pass<2>;
    const Preamp preampBefore = preamp; // a few hundred bytes, for the rare block gone bad
    preamp.beginBlock (preampSettings);
    PreampPass pass (preamp);

    auto* const* channels = work.getArrayOfWritePointers();

    // x * 0 is 0 for every finite x and NaN for the rest, so one sum watches every output.
    dsp::Float4 probe {};

    for (int start = 0; start < numSamples; start += PreampPass::chunkSize)
    {
        const int n = juce::jmin (PreampPass::chunkSize, numSamples - start);
        float* chunk[2] = { channels[0] + start, channels[1] + start };
        pass.beginChunk (n);

        cutoff.processFrames (chunk, n, cutoffSettings, [&] (int i, dsp::Float4 y) noexcept
                              {
                                  probe += y * 0.0f;
                                  pass.frame (i, y); });

        pass.endChunk (chunk, n);
    }

    pass.finish();

    if (probe[0] + probe[1] == 0.0f)
        return false;

    preamp = preampBefore;
    work.clear (0, numSamples);
    cutoff.reset();
    preamp.process (work, numSamples, preampSettings);
    return true;
}
} // namespace dsp
