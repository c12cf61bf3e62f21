#pragma once

#include "CutoffFilter.h"
#include "Preamp.h"

namespace dsp
{
/** The chain's two always-on stages, the cutoff filter and then the preamp, over channels 0
    and 1 of work in one pass: the preamp takes each frame as the ladder makes it, so the
    processor works on both stages' chains of dependent operations at once instead of waiting
    on one and then on the other.

    Every float is what the two stages give one after the other with the chain's screening
    between them: should the cutoff's output not be all finite numbers, its block becomes
    silence and the cutoff is cleared, and the preamp runs (again, from where it began) on the
    silence. Returns true when that happened. Audio thread only. */
bool cutoffThenPreamp (CutoffFilter& cutoff,
                       const CutoffFilter::Settings& cutoffSettings,
                       Preamp& preamp,
                       const Preamp::Settings& preampSettings,
                       juce::AudioBuffer<float>& work,
                       int numSamples) noexcept;
} // namespace dsp
