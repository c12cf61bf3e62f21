#pragma once

#include "StageShape.h"
#include "Biquad.h"
#include "InstructionSet.h"
#include "VectorMath.h"
#include "WideLanes.h"

/** The always-on output preamp. One knob drives a two-band saturator (split at 250 Hz; an
    asymmetric low band, a symmetric high band) and sets the output level at the same time, so
    it mostly changes the colour; at 0 the instrument is silent. Gentle shelves at 70 Hz and
    12 kHz come first (the 12 kHz one only at rates that carry 12 kHz, above 26.7 kHz), an 8 Hz
    high-pass removes the DC the asymmetric low band makes.
    Audio thread only; works on channels 0 and 1.

    process() takes the knob as the `master` parameter holds it: 0..100, default 35.
    The two gains glide over 30 ms; prepare() seeds them and the shelves for the default 35. */
class Preamp
{
public:
    /** The knob as it stands for a block. */
    struct Settings
    {
        float masterPercent = 35.0f;
    };

    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the three filters and the split states. The chain never puts this stage to sleep,
        so it only needs this through prepare(). */
    void reset() noexcept;

    /** The chain never puts this stage to sleep; there is nothing to do. */
    void sleep() noexcept {}

    /** Reads the knob once for the block and processes work in place over numSamples.
        The shelves and the DC blocker are rebuilt only when the knob moved by more than 0.1. */
    void process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept;

    /** process()'s reading of the knob, for a caller that runs the samples through a Pass. */
    void beginBlock (const Settings& settings) noexcept;

    template <size_t numChannels>
    class Pass;

    /** Gain into the saturators for p = master / 100. */
    static float preGainFor (float p) noexcept;

    /** Gain after the saturators for p = master / 100; 0 at p = 0. */
    static float postGainFor (float p) noexcept;

    static constexpr float defaultPosition = 0.35f;
    static constexpr float lowShelfHz = 70.0f, highShelfHz = 12000.0f, dcBlockerHz = 8.0f, splitFrequencyHz = 250.0f;
    static constexpr float filterUpdateThreshold = 0.001f;
    static constexpr float roundingAllowance = 1.0e-6f;
    static constexpr double rampSeconds = 0.03; // double: floor (0.03 x rate) must not lose a step

    /** How many times the filters have been rebuilt since construction (for tests). */
    int filterUpdateCount() const noexcept { return filterUpdates; }

private:
    using Filter = dsp::StereoBiquad;
    // The 70 Hz shelf and the 8 Hz high-pass keep their states in double: in float their
    // rounding, recirculated through poles this close to z = 1, is a low-frequency wander of up
    // to about 1e-3 that any one-ulp difference upstream sets off anew.
    using LowFilter = dsp::StereoBiquadDouble;
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void updateFilters (float p) noexcept;

    template <size_t numChannels>
    void processChannels (float* const* channels, int numSamples) noexcept;

    template <size_t>
    friend class Pass;

    /** The saturators and the output gain for n frames of a pass (Pass::endChunk) on AVX2,
        four frames at a time: the same floats as the pass's own loop. */
    static void saturateWide (const dsp::Float4* arguments,
                              const dsp::Float4* outputGains,
                              int gainIndexMask,
                              dsp::Float4* shaped,
                              int n) noexcept; // built for AVX2

    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    LowFilter lowShelf;
    Filter highShelf;
    LowFilter dcBlocker;
    Smoothed preGain, postGain;
    float splitState[2] = { 0.0f, 0.0f };
    float splitCoefficient = 0.0f;
    float lastMaster = defaultPosition;
    int filterUpdates = 0;
};

static_assert (dsp::isStage<Preamp>);

/** process()'s work on the samples of one block (after beginBlock), in chunks of up to
    chunkSize frames, stage by stage. Frame by frame, so that a stage before this one can hand
    over each frame as it makes it: the shelves and the 250 Hz split (frame()), and in the same
    loop the DC blocker on the chunk before, so that the processor works on the three filters'
    chains of dependent operations at once. At the end of a chunk (endChunk()), the saturators
    on the chunk, four values at a time. The channels run side by side, one to a lane. The
    gains' glides are worked out for a chunk before its frames, so that their loop holds no
    branch of the glides; gains that stand still are one vector each for the chunk. The pass
    holds the block's running values (filter memories, split states, the gains' glides) in
    itself, where they stay in registers, away from samples that could alias the stage's
    members; finish() hands them back. Every operation is process()'s, in its order, lane by
    lane: a block through a pass is a block through process(). */
template <size_t numChannels>
class Preamp::Pass
{
public:
    static_assert (numChannels == 1 || numChannels == 2);
    static constexpr int chunkSize = 64;

    explicit Pass (Preamp& stage) noexcept
        : preamp (stage)
        , low (stage.lowShelf.coefficients)
        , dc (stage.dcBlocker.coefficients)
        , high (stage.highShelf.coefficients)
        , splitCoefficient (dsp::broadcast (stage.splitCoefficient))
        , preGain (stage.preGain)
        , postGain (stage.postGain)
    {
        for (size_t c = 0; c < numChannels; ++c)
        {
            lowState.s1[c] = stage.lowShelf.memory()[c][0];
            lowState.s2[c] = stage.lowShelf.memory()[c][1];
            highState.s1[c] = stage.highShelf.memory()[c][0];
            highState.s2[c] = stage.highShelf.memory()[c][1];
            dcState.s1[c] = stage.dcBlocker.memory()[c][0];
            dcState.s2[c] = stage.dcBlocker.memory()[c][1];
            split[c] = stage.splitState[c];
        }
    }

    /** Starts a chunk of n frames (at most chunkSize): the gains for each of them. While
        neither glides, every frame's gains are their targets (what getNextValue gives), in
        the first entry of each array (the output gain's first two), which every frame then
        reads. */
    __attribute__ ((always_inline)) void beginChunk (int n) noexcept
    {
        if (preGain.isSmoothing() || postGain.isSmoothing())
        {
            for (int i = 0; i < n; ++i)
            {
                inputGain[i] = dsp::broadcast (preGain.getNextValue());
                const float post = postGain.getNextValue();
                outputGain[i / 2][2 * (i % 2)] = outputGain[i / 2][2 * (i % 2) + 1] = post;
            }
            gainIndexMask = ~0;
        }
        else
        {
            inputGain[0] = dsp::broadcast (preGain.getTargetValue());
            outputGain[0] = outputGain[1] = dsp::broadcast (postGain.getTargetValue());
            gainIndexMask = 0;
        }
    }

    /** Frame i of the current chunk: lane c of x is channel c's sample. Its output comes
        later, once the chunk after it has reached frame i (or from finish()). */
    __attribute__ ((always_inline)) void frame (int i, dsp::Float4 x) noexcept
    {
        if (i < carried)
            blockDc (i);

        const auto lowShelved = dsp::narrowToLow (lowState.step (low, dsp::widenLow (x)));
        const auto shelved = highState.step (high, lowShelved);
        const auto v = inputGain[i & gainIndexMask] * shelved;

        split = split + (v - split) * splitCoefficient;
        const auto lowBand = split;
        const auto highBand = v - split;

        // The squared term makes the low band asymmetric: even harmonics, and DC for the
        // high-pass to take out. The low band's two channels in lanes 0 and 1, the high band's
        // in 2 and 3.
        arguments[i] = dsp::lowHalves (0.7f * (lowBand + 0.17f * lowBand * lowBand), 0.5f * highBand);
    }

    /** Ends the current chunk of n frames, whose outputs go to output[c][0..n): the DC
        blocker on what is left of the chunk before, then the saturators on this one. */
    __attribute__ ((always_inline)) void endChunk (float* const* output, int n) noexcept
    {
        for (int i = n; i < carried; ++i)
            blockDc (i);

        // Two frames at a time (four on AVX2): their low bands side by side, their high bands
        // side by side. A chunk's last few frames may read entries past its end, which an
        // earlier chunk left (or the zeros they began with), never anything unset, and their
        // results are never used.
        if (wide)
            saturateWide (arguments, outputGain, gainIndexMask, shaped, n);
        else
            for (int i = 0; i < n; i += 2)
            {
                const auto a = arguments[i], b = arguments[i + 1];
                const auto lo = dsp::fastTanh (dsp::lowHalves (a, b)) / 0.7f;
                const auto hi = 2.0f * dsp::fastTanh (dsp::highHalves (a, b));
                shaped[i / 2] = (lo + hi) * outputGain[(i / 2) & gainIndexMask];
            }

        for (size_t c = 0; c < numChannels; ++c)
            carriedOutput[c] = output[c];
        carried = n;
    }

    /** The DC blocker on the last chunk's frames, then the running values back to the stage. */
    __attribute__ ((always_inline)) void finish() noexcept
    {
        for (int i = 0; i < carried; ++i)
            blockDc (i);
        carried = 0;

        for (size_t c = 0; c < numChannels; ++c)
        {
            preamp.lowShelf.memory()[c][0] = lowState.s1[c];
            preamp.lowShelf.memory()[c][1] = lowState.s2[c];
            preamp.highShelf.memory()[c][0] = highState.s1[c];
            preamp.highShelf.memory()[c][1] = highState.s2[c];
            preamp.dcBlocker.memory()[c][0] = dcState.s1[c];
            preamp.dcBlocker.memory()[c][1] = dcState.s2[c];
            preamp.splitState[c] = split[c];
        }
        preamp.preGain = preGain;
        preamp.postGain = postGain;
    }

private:
    /** dsp::BasicStereoBiquad::step on both channels at once, in float (four lanes) or double
        (two). */
    template <typename Vector, typename Sample>
    struct Memory
    {
        Vector s1 {}, s2 {};

        struct Coefficients
        {
            Vector b0, b1, b2, a1, a2;

            template <typename Designed>
            explicit Coefficients (const Designed& k) noexcept
                : b0 (Vector {} + k.b0)
                , b1 (Vector {} + k.b1)
                , b2 (Vector {} + k.b2)
                , a1 (Vector {} + k.a1)
                , a2 (Vector {} + k.a2)
            {
            }
        };

        __attribute__ ((always_inline)) Vector step (const Coefficients& k, Vector input) noexcept
        {
            const Vector output = (input * k.b0) + s1;

            s1 = (input * k.b1) - (output * k.a1) + s2;
            s2 = (input * k.b2) - (output * k.a2);

            // Silence coming in is rare: only then is each channel's flush looked at (in the
            // registers, lane by lane, so the memory never leaves them).
            if (anyChannelZero (input))
            {
                const auto flush = (input == 0) & (magnitude (s1) < flushBelow) & (magnitude (s2) < flushBelow);
                s1 = dsp::select (flush, Vector {}, s1);
                s2 = dsp::select (flush, Vector {}, s2);
            }

            return output;
        }

        static Vector magnitude (Vector x) noexcept
        {
            using Bits = decltype (x == x);
            return (Vector) ((Bits) x & ~(Bits) (-Vector {})); // the sign bit cleared
        }

        static bool anyChannelZero (Vector input) noexcept
        {
#if KETTLEWAX_X86
            constexpr int lanes = (1 << numChannels) - 1;
            if constexpr (sizeof (Sample) == sizeof (double))
                return (_mm_movemask_pd (_mm_cmpeq_pd ((__m128d) input, _mm_setzero_pd())) & lanes) != 0;
            else
                return (_mm_movemask_ps (_mm_cmpeq_ps ((__m128) input, _mm_setzero_ps())) & lanes) != 0;
#else
            const auto zero = input == Vector {};
            return (numChannels > 1 ? zero[0] | zero[1] : zero[0]) != 0;
#endif
        }

        static constexpr Sample flushBelow = (Sample) 1.0e-8f;
    };

    using LowMemory = Memory<dsp::Double2, double>;
    using HighMemory = Memory<dsp::Float4, float>;

    Preamp& preamp;
    const typename LowMemory::Coefficients low, dc;
    const typename HighMemory::Coefficients high;
    const dsp::Float4 splitCoefficient;
    Smoothed preGain, postGain;
    LowMemory lowState, dcState;
    HighMemory highState;
    dsp::Float4 split {};

    /** The DC blocker on frame i of the chunk before, into its outputs. */
    __attribute__ ((always_inline)) void blockDc (int i) noexcept
    {
        const auto pair = shaped[i / 2];
        const auto frameValues = (i % 2) == 0 ? pair : dsp::highHalves (pair, pair);
        const auto y = dsp::narrowToLow (dcState.step (dc, dsp::widenLow (frameValues)));
        for (size_t c = 0; c < numChannels; ++c)
            carriedOutput[c][i] = y[c];
    }

    // A chunk's gains, each in every lane (the output gain two frames to a vector, each frame
    // in two lanes), entry 0 only while neither glides; the saturator arguments of each frame;
    // the saturated, scaled frames two to a vector, waiting for the DC blocker (carried
    // frames of them, for the outputs at carriedOutput).
    const bool wide = dsp::wideLanes();
    int gainIndexMask = 0;
    dsp::Float4 inputGain[chunkSize], outputGain[chunkSize / 2 + 2] {};
    dsp::Float4 arguments[chunkSize + 4] {}, shaped[chunkSize / 2 + 2];
    float* carriedOutput[numChannels] {};
    int carried = 0;
};
