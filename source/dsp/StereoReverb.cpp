#include "StereoReverb.h"

#include "VectorMath.h"
#include "WideLanes.h"

#include <cstring>
#include <type_traits>
#include <utility>

using dsp::Float4;

#define KETTLEWAX_REVERB_INLINE inline __attribute__ ((always_inline))
#define KETTLEWAX_REVERB_LAMBDA_INLINE __attribute__ ((always_inline))

// The eight-lane helpers below are inlined into the AVX kernel only, so their vectors never
// cross a call boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
using dsp::Float8;

/** Four-sample blocks in 128-bit vectors: the baseline. */
struct Narrow
{
    static constexpr int width = 4;
    using Block = Float4;

    static KETTLEWAX_REVERB_INLINE Block load (const float* p) noexcept { return dsp::load4 (p); }
    static KETTLEWAX_REVERB_INLINE void store (float* p, Block x) noexcept { dsp::store4 (p, x); }

    /** Rows a..d (four combs' samples) become columns: x[k] is sample k of the four combs. */
    static KETTLEWAX_REVERB_INLINE void transpose (Block* x) noexcept
    {
        const Block ab01 = __builtin_shufflevector (x[0], x[1], 0, 4, 1, 5);
        const Block ab23 = __builtin_shufflevector (x[0], x[1], 2, 6, 3, 7);
        const Block cd01 = __builtin_shufflevector (x[2], x[3], 0, 4, 1, 5);
        const Block cd23 = __builtin_shufflevector (x[2], x[3], 2, 6, 3, 7);
        x[0] = __builtin_shufflevector (ab01, cd01, 0, 1, 4, 5);
        x[1] = __builtin_shufflevector (ab01, cd01, 2, 3, 6, 7);
        x[2] = __builtin_shufflevector (ab23, cd23, 0, 1, 4, 5);
        x[3] = __builtin_shufflevector (ab23, cd23, 2, 3, 6, 7);
    }

    /** The damping filters' lanes: four combs, one group of them to a chain. */
    using Chain = Float4;
    static constexpr size_t numChains = 4;

    /** After transpose, x[g][k] is sample k of group g's combs: the chains' inputs as they
        stand. join undoes split. */
    static KETTLEWAX_REVERB_INLINE void split (const Block (*x)[4], Chain (*samples)[width]) noexcept
    {
        for (size_t g = 0; g < numChains; ++g)
            for (size_t k = 0; k < 4; ++k)
                samples[g][k] = x[g][k];
    }

    static KETTLEWAX_REVERB_INLINE void join (const Chain (*samples)[width], Block (*x)[4]) noexcept
    {
        for (size_t g = 0; g < numChains; ++g)
            for (size_t k = 0; k < 4; ++k)
                x[g][k] = samples[g][k];
    }
};

/** Eight-sample blocks in 256-bit vectors (AVX): the same operations on twice the samples.
    The transposes work within each 128-bit half, so a half holds four samples' worth. */
struct Wide
{
    static constexpr int width = 8;
    using Block = Float8;

    static KETTLEWAX_REVERB_INLINE Block load (const float* p) noexcept
    {
        Block x;
        std::memcpy (&x, p, sizeof (x));
        return x;
    }

    static KETTLEWAX_REVERB_INLINE void store (float* p, Block x) noexcept { std::memcpy (p, &x, sizeof (x)); }

    /** Both halves' 4 x 4 transposes at once: afterwards the low half of x[k] is sample k of
        the four combs and the high half sample k + 4. */
    static KETTLEWAX_REVERB_INLINE void transpose (Block* x) noexcept
    {
        const Block ab01 = __builtin_shufflevector (x[0], x[1], 0, 8, 1, 9, 4, 12, 5, 13);
        const Block ab23 = __builtin_shufflevector (x[0], x[1], 2, 10, 3, 11, 6, 14, 7, 15);
        const Block cd01 = __builtin_shufflevector (x[2], x[3], 0, 8, 1, 9, 4, 12, 5, 13);
        const Block cd23 = __builtin_shufflevector (x[2], x[3], 2, 10, 3, 11, 6, 14, 7, 15);
        x[0] = __builtin_shufflevector (ab01, cd01, 0, 1, 8, 9, 4, 5, 12, 13);
        x[1] = __builtin_shufflevector (ab01, cd01, 2, 3, 10, 11, 6, 7, 14, 15);
        x[2] = __builtin_shufflevector (ab23, cd23, 0, 1, 8, 9, 4, 5, 12, 13);
        x[3] = __builtin_shufflevector (ab23, cd23, 2, 3, 10, 11, 6, 7, 14, 15);
    }

    /** The damping filters' lanes: a channel's eight combs, one channel to a chain. */
    using Chain = Float8;
    static constexpr size_t numChains = 2;

    /** After transpose, the low half of x[g][k] is sample k of group g's four combs and the high
        half sample k + 4; a channel's two groups' halves make its chain's samples. join undoes
        split. */
    static KETTLEWAX_REVERB_INLINE void split (const Block (*x)[4], Chain (*samples)[width]) noexcept
    {
        for (size_t c = 0; c < numChains; ++c)
            for (size_t k = 0; k < 4; ++k)
            {
                const Block a = x[2 * c][k], b = x[2 * c + 1][k];
                samples[c][k] = __builtin_shufflevector (a, b, 0, 1, 2, 3, 8, 9, 10, 11);
                samples[c][k + 4] = __builtin_shufflevector (a, b, 4, 5, 6, 7, 12, 13, 14, 15);
            }
    }

    static KETTLEWAX_REVERB_INLINE void join (const Chain (*samples)[width], Block (*x)[4]) noexcept
    {
        for (size_t c = 0; c < numChains; ++c)
            for (size_t k = 0; k < 4; ++k)
            {
                const Chain early = samples[c][k], late = samples[c][k + 4];
                x[2 * c][k] = __builtin_shufflevector (early, late, 0, 1, 2, 3, 8, 9, 10, 11);
                x[2 * c + 1][k] = __builtin_shufflevector (early, late, 4, 5, 6, 7, 12, 13, 14, 15);
            }
    }
};

/** f (std::integral_constant<int, k>) for k = 0, 1, ..., in order, unrolled. */
template <typename F, int... k>
KETTLEWAX_REVERB_INLINE void unrolled (F&& f, std::integer_sequence<int, k...>) noexcept
{
    (f (std::integral_constant<int, k> {}), ...);
}
} // namespace

struct StereoReverb::Kernels
{
    static constexpr size_t numLines = 2 * numCombs; // the left channel's eight, then the right's
    static constexpr size_t numGroups = numLines / 4;

    /** Samples i..i + width - 1 of all sixteen combs, whose cells for them are
        cells[c][0..width - 1]; the first `steps` of them count (the rest are scratch, and
        runLines puts their cells back).

        The damping filter is the one recurrence: it runs with the four combs of a group side by
        side in the lanes, sample after sample, the four groups' chains stepping together.
        Everything else runs a block of samples to a vector, one comb at a time, and the sums
        take the combs in juce::Reverb's order. */
    template <typename L>
    static KETTLEWAX_REVERB_INLINE void
        combBlock (float* const* cells, ChunkValues& v, int i, typename L::Chain* last, int steps) noexcept
    {
        using Block = typename L::Block;
        const Block in = L::load (v.input.data() + i);
        const Block feedbackLevel = L::load (v.feedbackLevel.data() + i);
        const Block keep = 1.0f - L::load (v.damp.data() + i);
        const float* damp = v.damp.data() + i;

        Block sums[2] = {};
        Block x[numGroups][4];

        for (size_t g = 0; g < numGroups; ++g)
        {
            float* const* groupCells = cells + 4 * g;
            Block& sum = sums[g / 2];

            for (size_t c = 0; c < 4; ++c)
            {
                const Block out = L::load (groupCells[c]);
                sum += out;
                x[g][c] = out * keep;
            }

            L::transpose (x[g]);
        }

        using Chain = typename L::Chain;
        constexpr size_t numChains = L::numChains;
        Chain samples[numChains][(size_t) L::width], running[numChains];
        L::split (x, samples);
        for (size_t c = 0; c < numChains; ++c)
            running[c] = last[c];

        unrolled (
            [&] (auto k) KETTLEWAX_REVERB_LAMBDA_INLINE
            {
                for (size_t c = 0; c < numChains; ++c)
                {
                    Chain l = samples[c][k] + running[c] * damp[k];
                    JUCE_UNDENORMALISE (l);
                    running[c] = l;
                    samples[c][k] = l;
                }

                if (k == steps - 1)
                    for (size_t c = 0; c < numChains; ++c)
                        last[c] = running[c];
            },
            std::make_integer_sequence<int, L::width> {});

        L::join (samples, x);

        for (size_t g = 0; g < numGroups; ++g)
        {
            float* const* groupCells = cells + 4 * g;
            L::transpose (x[g]); // back to one comb's block of samples in each x[g][c]

            for (size_t c = 0; c < 4; ++c)
            {
                Block temp = in + x[g][c] * feedbackLevel;
                JUCE_UNDENORMALISE (temp);
                L::store (groupCells[c], temp);
            }
        }

        L::store (v.outL.data() + i, sums[0]);
        L::store (v.outR.data() + i, sums[1]);
    }

    /** Runs n samples of the lines in blocks of width: block (cells, i, steps) does samples
        i..i + width - 1 with cells[c] pointing at line c's cell for sample i, of which the first
        steps count.

        The blocks run straight through a line's wrap: past its end each buffer has room for a
        pass's worth of cells, which stand in for its first cells (copied there before the pass
        and back after it). A pass is no longer than the shortest line, so no cell comes round
        twice in it, and only the chunk's last block can be shorter than width: it gets back the
        cells its later lanes touched (the per-sample values past the chunk are scratch). */
    template <typename L, size_t numLinesRun, typename Block>
    static KETTLEWAX_REVERB_INLINE void runLines (Line* const* lines, int n, Block&& block) noexcept
    {
        constexpr int width = L::width;

        int longestPass = n; // whole blocks, so that only the chunk's last block is short
        for (size_t c = 0; c < numLinesRun; ++c)
            longestPass = juce::jmin (longestPass, lines[c]->size - lines[c]->size % width);

        for (int i = 0; i < n;)
        {
            const int length = juce::jmin (n - i, longestPass);
            float* cells[numLinesRun];

            for (size_t c = 0; c < numLinesRun; ++c)
            {
                Line& line = *lines[c];
                float* start = line.buffer.data();
                const int overrun = line.index + length - line.size;
                if (overrun > 0)
                    std::memcpy (start + line.size, start, sizeof (float) * (size_t) overrun);
                cells[c] = start + line.index;
            }

            const int whole = length - length % width;
            for (int done = 0; done < whole; done += width)
            {
                block (cells, i + done, width);
                for (auto*& cell : cells)
                    cell += width;
            }

            if (const int m = length - whole; m > 0)
            {
                alignas (32) float kept[numLinesRun][(size_t) width];
                for (size_t c = 0; c < numLinesRun; ++c)
                    std::memcpy (kept[c], cells[c], sizeof (kept[c]));

                block (cells, i + whole, m);

                for (size_t c = 0; c < numLinesRun; ++c)
                    std::memcpy (cells[c] + m, kept[c] + m, sizeof (float) * (size_t) (width - m));
            }

            for (size_t c = 0; c < numLinesRun; ++c)
            {
                Line& line = *lines[c];
                float* start = line.buffer.data();
                const int overrun = line.index + length - line.size;
                if (overrun > 0)
                    std::memcpy (start, start + line.size, sizeof (float) * (size_t) overrun);
                line.index = overrun >= 0 ? overrun : line.index + length;
            }

            i += length;
        }
    }

    /** All sixteen combs over the chunk, leaving each channel's sum in v.outL and v.outR. */
    template <typename L>
    static KETTLEWAX_REVERB_INLINE void runCombs (StereoReverb& r, int n) noexcept
    {
        Line* lines[numLines];
        for (size_t j = 0; j < numCombs; ++j)
        {
            lines[j] = &r.combs[0][j];
            lines[numCombs + j] = &r.combs[1][j];
        }

        using Chain = typename L::Chain;
        constexpr size_t lanes = numLines / L::numChains;
        Chain last[L::numChains];
        for (size_t c = 0; c < L::numChains; ++c)
            for (size_t j = 0; j < lanes; ++j)
                last[c][j] = lines[lanes * c + j]->last;

        auto& v = r.values;
        runLines<L, numLines> (lines,
                               n,
                               [&] (float* const* cells, int i, int steps) KETTLEWAX_REVERB_LAMBDA_INLINE
                               { combBlock<L> (cells, v, i, last, steps); });

        for (size_t c = 0; c < L::numChains; ++c)
            for (size_t j = 0; j < lanes; ++j)
                lines[lanes * c + j]->last = last[c][j];
    }

    /** juce::Reverb's AllPassFilter::process for both channels' four all-passes in series, in
        place on v.outL and v.outR. Lanes past a short last block are scratch. */
    template <typename L>
    static KETTLEWAX_REVERB_INLINE void runAllPasses (StereoReverb& r, int n) noexcept
    {
        using Block = typename L::Block;
        constexpr size_t numLinesRun = 2 * numAllPasses;
        Line* lines[numLinesRun]; // each stage's left line, then its right
        for (size_t j = 0; j < numAllPasses; ++j)
        {
            lines[2 * j] = &r.allPasses[0][j];
            lines[2 * j + 1] = &r.allPasses[1][j];
        }

        auto& v = r.values;

        runLines<L, numLinesRun> (lines,
                                  n,
                                  [&] (float* const* cells, int i, int) KETTLEWAX_REVERB_LAMBDA_INLINE
                                  {
                                      Block x[2] = { L::load (v.outL.data() + i), L::load (v.outR.data() + i) };

                                      for (size_t c = 0; c < numLinesRun; ++c)
                                      {
                                          const Block in = x[c % 2];
                                          const Block bufferedValue = L::load (cells[c]);
                                          Block temp = in + (bufferedValue * 0.5f);
                                          JUCE_UNDENORMALISE (temp);
                                          L::store (cells[c], temp);
                                          x[c % 2] = bufferedValue - in;
                                      }

                                      L::store (v.outL.data() + i, x[0]);
                                      L::store (v.outR.data() + i, x[1]);
                                  });
    }

    /** One chunk of at most chunkSize samples. */
    template <typename L>
    static KETTLEWAX_REVERB_INLINE void processChunk (StereoReverb& r, float* left, float* right, int n) noexcept
    {
        using Block = typename L::Block;
        constexpr int width = L::width;
        auto& v = r.values;
        int i = 0;

        for (; i + width <= n; i += width)
            L::store (v.input.data() + i, (L::load (left + i) + L::load (right + i)) * r.gain);

        for (; i < n; ++i)
            v.input[(size_t) i] = (left[i] + right[i]) * r.gain;

        // A glide that has landed gives its target for every sample: a fill, not n calls.
        auto glide = [n] (juce::SmoothedValue<float>& smoothed, std::array<float, chunkSize + padding>& out) noexcept
        {
            if (smoothed.isSmoothing())
                for (int k = 0; k < n; ++k)
                    out[(size_t) k] = smoothed.getNextValue();
            else
                std::fill (out.begin(), out.begin() + n, smoothed.getTargetValue());
        };

        glide (r.damping, v.damp);
        glide (r.feedback, v.feedbackLevel);
        glide (r.dryGain, v.dry);
        glide (r.wetGain1, v.wet1);
        glide (r.wetGain2, v.wet2);

        runCombs<L> (r, n);
        runAllPasses<L> (r, n);

        const float* outL = v.outL.data();
        const float* outR = v.outR.data();
        const float* wet1 = v.wet1.data();
        const float* wet2 = v.wet2.data();
        const float* dry = v.dry.data();

        for (i = 0; i + width <= n; i += width)
        {
            const Block l = L::load (outL + i), rr = L::load (outR + i), w1 = L::load (wet1 + i),
                        w2 = L::load (wet2 + i), d = L::load (dry + i);
            const Block newLeft = l * w1 + rr * w2 + L::load (left + i) * d;
            const Block newRight = rr * w1 + l * w2 + L::load (right + i) * d;
            L::store (left + i, newLeft);
            L::store (right + i, newRight);
        }

        for (; i < n; ++i)
        {
            left[i] = outL[i] * wet1[i] + outR[i] * wet2[i] + left[i] * dry[i];
            right[i] = outR[i] * wet1[i] + outL[i] * wet2[i] + right[i] * dry[i];
        }
    }
};

StereoReverb::StereoReverb() : kernel (avxAvailable() ? Kernel::avx : Kernel::sse2)
{
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void StereoReverb::setParameters (const Parameters& newParams) noexcept
{
    const float wetScaleFactor = 3.0f;
    const float dryScaleFactor = 2.0f;

    const float wet = newParams.wetLevel * wetScaleFactor;
    dryGain.setTargetValue (newParams.dryLevel * dryScaleFactor);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParams.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParams.width));

    gain = newParams.freezeMode >= 0.5f ? 0.0f : 0.015f;
    parameters = newParams;
    updateDamping();
}

void StereoReverb::setSampleRate (double sampleRate)
{
    jassert (sampleRate > 0);

    static const short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // (at 44100Hz)
    static const short allPassTunings[] = { 556, 441, 341, 225 };
    const int stereoSpread = 23;
    // Below about 1.6 kHz the shortest line would be shorter than one vector pass, which the
    // kernels cannot step through, and far above any host's rate the sizes would overflow:
    // there the lines take the nearest size they can have. The chain never asks for either.
    const int intSampleRate = (int) juce::jlimit (1600.0, 1.0e6, sampleRate);

    for (size_t i = 0; i < numCombs; ++i)
    {
        combs[0][i].setSize ((intSampleRate * combTunings[i]) / 44100);
        combs[1][i].setSize ((intSampleRate * (combTunings[i] + stereoSpread)) / 44100);
    }

    for (size_t i = 0; i < numAllPasses; ++i)
    {
        allPasses[0][i].setSize ((intSampleRate * allPassTunings[i]) / 44100);
        allPasses[1][i].setSize ((intSampleRate * (allPassTunings[i] + stereoSpread)) / 44100);
    }

    const double smoothTime = 0.01;
    damping.reset (sampleRate, smoothTime);
    feedback.reset (sampleRate, smoothTime);
    dryGain.reset (sampleRate, smoothTime);
    wetGain1.reset (sampleRate, smoothTime);
    wetGain2.reset (sampleRate, smoothTime);
}

void StereoReverb::restart (double sampleRate)
{
    setParameters (Parameters());
    setSampleRate (sampleRate);

    for (auto& channel : combs)
        for (auto& comb : channel)
            comb.index = 0;

    for (auto& channel : allPasses)
        for (auto& allPass : channel)
            allPass.index = 0;
}

void StereoReverb::reset() noexcept
{
    for (auto& channel : combs)
        for (auto& comb : channel)
            comb.clear();

    for (auto& channel : allPasses)
        for (auto& allPass : channel)
            allPass.clear();
}

void StereoReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int n = juce::jmin (numSamples - done, chunkSize);
        processChunk (left + done, right + done, n);
        done += n;
    }
}

bool StereoReverb::avxAvailable() noexcept { return dsp::processorHasAvx(); }

void StereoReverb::useKernel (Kernel k) noexcept { kernel = (k == Kernel::avx && ! avxAvailable()) ? Kernel::sse2 : k; }

void StereoReverb::Line::setSize (int newSize)
{
    if (newSize != size)
    {
        index = 0;
        buffer.assign ((size_t) (newSize + chunkSize + padding), 0.0f);
        size = newSize;
    }

    clear();
}

void StereoReverb::Line::clear() noexcept
{
    last = 0.0f;
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

void StereoReverb::processChunk (float* left, float* right, int n) noexcept
{
    dsp::withAvxLanes (
        kernel == Kernel::avx,
        [this] (auto wide, auto... arguments) KETTLEWAX_LANES_BODY
        { Kernels::processChunk<std::conditional_t<decltype (wide)::value, Wide, Narrow>> (*this, arguments...); },
        left,
        right,
        n);
}

void StereoReverb::updateDamping() noexcept
{
    const float roomScaleFactor = 0.28f;
    const float roomOffset = 0.7f;
    const float dampScaleFactor = 0.4f;

    if (parameters.freezeMode >= 0.5f)
    {
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (parameters.damping * dampScaleFactor);
        feedback.setTargetValue (parameters.roomSize * roomScaleFactor + roomOffset);
    }
}
