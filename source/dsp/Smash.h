#pragma once

#include "StageShape.h"
#include "Crossover.h"
#include "InstructionSet.h"

#include <array>
#include <vector>

/** "Smash": a fixed three-band compressor. The signal is split at 98.3 Hz and 1660 Hz by
    Linkwitz-Riley crossovers, each band is raised by 6 dB and compressed gently (1.75:1, 6 dB
    soft knee) against its own threshold, and the bands are summed; quiet material leaves up to
    6 dB louder. It has no settings. Audio thread only; works on channels 0 and 1. */
class Smash
{
public:
    /** Smash has nothing to set: its switch lives in the chain. */
    struct Settings
    {
    };

    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the five crossovers and the three band envelopes; called when the stage wakes. */
    void reset() noexcept;

    /** Nothing to do asleep: reset clears the filters and envelopes before it is heard again. */
    void sleep() noexcept {}

    /** Processes work in place over numSamples. Allocates only when numSamples is longer than
        any block seen before. */
    void process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept;

    static constexpr float lowSplitHz = 98.3f;
    static constexpr float highSplitHz = 1660.0f;
    static constexpr float timeScale = 0.3f; // the stored attack and release times are scaled by this

    struct BandCompressor
    {
        float thresholdDb = 0.0f;
        float attackMs = 0.0f;
        float releaseMs = 0.0f;
        float attackCoefficient = 0.0f;
        float releaseCoefficient = 0.0f;
        float envelope = 0.0f; // mean square of the raised band
        float belowKneePower = 0.0f; // detector power under which the gain is exactly 1

        void setCoefficients (double rate) noexcept;
        void process (juce::AudioBuffer<float>& band, int numChannels, int numSamples) noexcept;

        /** One sample: follows the mean square of the raised band and returns the gain for it. */
        float nextGain (float meanSquare) noexcept
        {
            const float coefficient = envelope < meanSquare ? attackCoefficient : releaseCoefficient;
            envelope += (meanSquare - envelope) * coefficient;
            return gainFor (envelope);
        }

        /** The gain for a detector value (the mean square the envelope holds). */
        float gainFor (float detected) const noexcept
        {
            if (detected + 1.0e-12f < belowKneePower)
                return 1.0f; // unity gain: no logarithm, no power

            const float levelDb = 10.0f * std::log10 (detected + 1.0e-12f) + 2.5f;
            return juce::Decibels::decibelsToGain (gainChangeDb (levelDb, thresholdDb));
        }

        /** Gain change in dB for a detected level (dB): 1.75:1 above the threshold, 6 dB knee. */
        static float gainChangeDb (float levelDb, float thresholdDb) noexcept;
    };

    enum BandIndex
    {
        lowBand = 0,
        midBand,
        highBand
    };

    const BandCompressor& band (int index) const noexcept { return bands[(size_t) index]; }

    /** Whether this machine runs the stereo path with AVX2 instructions. Either path gives the
        very same floats; the baseline is for checking that. Takes effect at prepare. */
    static bool wideInstructionsAvailable() noexcept;
    void allowWideInstructions (bool allow) noexcept { allowWide = allow; }

private:
    /** The five Linkwitz-Riley crossovers (98.3 Hz low- and high-pass, 1660 Hz low-, high- and
        all-pass) of both channels, left in lane 0 and right in lane 1, as the sections they are
        made of. A low- and a high-pass at the same frequency fed the same signal run identical
        first sections, so each pair keeps one; the results are those of five
        juce::dsp::LinkwitzRileyFilters, bit for bit. */
    struct StereoSplit
    {
        using Section = dsp::BasicCrossoverSection<dsp::Float4>;

        Section lowSplit; // first half of both 98.3 Hz filters
        Section lowPass; // second half of the 98.3 Hz low-pass: the low band
        Section lowAllPass; // 1660 Hz all-pass on the low band
        Section highPass; // second half of the 98.3 Hz high-pass
        Section highSplit; // first half of both 1660 Hz filters
        Section midLowPass; // second half of the 1660 Hz low-pass: the mid band
        Section highHighPass; // second half of the 1660 Hz high-pass: the high band

        // Tiny states are flushed to zero every flushInterval samples of the stream.
        static constexpr int flushInterval = 64;
        int samplesSinceFlush = 0;

        static void flush (Section& section) noexcept;

        /** Runs numSamples of input through the split and hands each sample's bands to
            receive (sample, low, mid, high) in sample order: low in lanes 0 and 1 of its vector
            (left, right), mid in lanes 0 and 1 of its, high in lanes 2 and 3. */
        template <typename BandSink>
        void run (float* const* input,
                  int numChannels,
                  int numSamples,
                  const Section::Coefficients& atLow,
                  const Section::Coefficients& atHigh,
                  BandSink&& receive) noexcept;

        /** run for two channels, with the sections in pairs of vectors of eight (AVX2). */
        template <typename BandSink>
        KETTLEWAX_WIDE_TARGET void runWide (float* const* input,
                                            int numSamples,
                                            const Section::Coefficients& atLow,
                                            const Section::Coefficients& atHigh,
                                            BandSink&& receive) noexcept;
    };

    /** Two channels: the split, the detectors a sample behind it, then the gains four (AVX2:
        eight) samples at a time. */
    void processStereo (float* const* out, int numSamples) noexcept;
    template <bool wide>
    void stereoPass (float* const* out, int numSamples) noexcept;
    void gainsEightAtATime (float* const* out, int numSamples) noexcept;

    bool allowWide = true, wideInstructions = false;

    double sampleRate = 44100.0;
    StereoSplit::Section::Coefficients lowSplitCoefficients, highSplitCoefficients;
    StereoSplit splitter;
    std::array<juce::AudioBuffer<float>, 3> bandBuffers; // a lone channel's bands
    // For two channels: each sample's raised bands (low, mid, high in lanes 0 to 2) of either
    // channel and the three detector envelopes after it, padded to a whole number of eights.
    std::vector<dsp::Float4> raisedLeft, raisedRight, envelopeTrace;
    std::array<BandCompressor, 3> bands { BandCompressor { -21.8f, 156.0f, 364.0f },
                                          BandCompressor { -23.2f, 102.0f, 282.0f },
                                          BandCompressor { -22.0f, 79.5f, 219.0f } };
};

static_assert (dsp::isStage<Smash>);
