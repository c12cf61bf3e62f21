#pragma once

#include "KettlewaxProcessorProbe.h"

#include <cmath>
#include <functional>

/** What a host does to the instrument: sixteen overlapping notes whose note-ons and note-offs
    fall inside blocks, rendered at one rate and block size. Shared by the block-size tests and
    the full rates-by-blocks sweep tool (tools/hostsweep). */
namespace staggered
{
/** Note k starts at k x 61.7 ms and is held for 230 + 37 k ms; pitches spread over 36..96. */
struct Note
{
    int key;
    double onSeconds, offSeconds;
};

inline Note note (int k) noexcept
{
    static constexpr int keys[] = { 48, 60, 67, 36, 72, 55, 84, 62, 43, 79, 50, 91, 65, 57, 96, 70 };
    const double on = 0.0617 * k;
    return { keys[k], on, on + 0.23 + 0.037 * k };
}

inline constexpr int numNotes = 16;

/** Every parameter at its default, the built-in tone as the sample. With effectsOn false
    "All FX" and every stage's power switch are off (cutoff and preamp always act). */
inline void configure (KettlewaxAudioProcessor& processor, bool effectsOn)
{
    partsOf (processor).sampleStore.installBuiltInTone();

    auto set = [&processor] (const char* id, float plainValue)
    {
        auto* parameter = partsOf (processor).parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    };

    for (auto& spec : parameterTable())
        set (spec.id, spec.defaultValue);

    if (! effectsOn)
    {
        set (ParamIDs::allFx, 0.0f);
        for (auto* id : ParamIDs::stagePowers)
            set (id, 0.0f);
    }
}

/** Renders seconds of the sequence in blocks of blockSize (the last one shorter); before
    each block, adjust (if given) may change the processor, as automation would. */
inline juce::AudioBuffer<float> render (KettlewaxAudioProcessor& processor,
                                        double rate,
                                        int blockSize,
                                        double seconds,
                                        const std::function<void (KettlewaxAudioProcessor&, int start)>& adjust = {})
{
    const int total = (int) std::lround (seconds * rate);
    processor.setPlayConfigDetails (0, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> out (2, total);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    auto position = [rate] (double t) { return (int) std::lround (t * rate); };

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = juce::jmin (blockSize, total - start);
        midi.clear();

        for (int k = 0; k < numNotes; ++k)
        {
            const auto nk = note (k);
            const int on = position (nk.onSeconds), off = position (nk.offSeconds);
            if (on >= start && on < start + n)
                midi.addEvent (juce::MidiMessage::noteOn (1, nk.key, (juce::uint8) (70 + 3 * k)), on - start);
            if (off >= start && off < start + n)
                midi.addEvent (juce::MidiMessage::noteOff (1, nk.key), off - start);
        }

        if (adjust)
            adjust (processor, start);

        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
        processor.processBlock (view, midi);

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, block, c, 0, n);
    }

    return out;
}

/** The largest absolute sample difference in dB of full scale (-400 for none). */
inline double worstDifferenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
        {
            const double d = std::abs ((double) a.getSample (c, i) - (double) b.getSample (c, i));
            worst = std::isnan (d) ? 1.0e9 : juce::jmax (worst, d);
        }
    return worst > 0.0 ? 20.0 * std::log10 (worst) : -400.0;
}

struct Screen
{
    int nonFinite = 0;
    float peak = 0.0f;
};

inline Screen screen (const juce::AudioBuffer<float>& out)
{
    Screen s;
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const float x = out.getSample (c, i);
            if (! std::isfinite (x))
                ++s.nonFinite;
            else
                s.peak = juce::jmax (s.peak, std::abs (x));
        }
    return s;
}
} // namespace staggered
