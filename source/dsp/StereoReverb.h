#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** juce::Reverb (JUCE 7.0.5) in stereo, giving its results bit for bit, faster.

    The arithmetic is juce::Reverb's, operation for operation: the same eight combs and four
    all-passes per channel with the same tunings, the same parameter scaling and 10 ms glides,
    the same JUCE_UNDENORMALISE steps. What differs is only how it gets there: juce::Reverb
    advances each of its 24 buffer positions with an integer division on every sample and
    visits all 24 lines for each sample one after another; this runs the lines through a chunk
    of samples at a time in vector lanes. The combs' damping filters, the one recurrence, run
    with several combs side by side in a vector, sample after sample; everything else runs a
    block of samples to a vector, with transposes in between, and every sum is formed in
    juce::Reverb's order. Blocks are four samples wide (128-bit vectors, the baseline) or eight
    where the processor has AVX; both kernels give the same floats.

    Like juce::Reverb, reset() clears the buffers but leaves the positions and the glides, and
    setSampleRate() allocates. Audio thread only, apart from setSampleRate.
*/
class StereoReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    StereoReverb();

    void setParameters (const Parameters& newParams) noexcept;
    const Parameters& getParameters() const noexcept { return parameters; }

    /** Sizes the buffers for the rate (clearing them) and the glides. Allocates. */
    void setSampleRate (double sampleRate);

    void reset() noexcept;

    /** As a new reverb set to the rate: default parameters with the glides landed on them, the
        buffers cleared and every line back at its start (setSampleRate keeps a line's position
        when its length stays). Allocates. */
    void restart (double sampleRate);

    void processStereo (float* left, float* right, int numSamples) noexcept;

    /** The comb kernels in use: 256-bit lanes where the processor has AVX, else 128-bit. Both
        give the same floats; tests switch between them. */
    enum class Kernel
    {
        sse2,
        avx
    };

    static bool avxAvailable() noexcept;
    /** Asks for a kernel; AVX falls back to SSE2 where the processor lacks it. */
    void useKernel (Kernel kernel) noexcept;
    Kernel getKernel() const noexcept { return kernel; }

private:
    static constexpr size_t numCombs = 8;
    static constexpr size_t numAllPasses = 4;
    static constexpr int chunkSize = 256;
    /** The widest block of samples: the per-sample arrays run this far past a chunk so that a
        last block stays inside them. */
    static constexpr int padding = 8;

    struct Line
    {
        std::vector<float> buffer; // size cells, then chunkSize + padding for passes that run past the end
        int size = 0;
        int index = 0;
        float last = 0.0f; // the combs' damping filter; unused by the all-passes

        void setSize (int newSize);
        void clear() noexcept;
    };

    /** One chunk's per-sample values and the two channels' comb sums. */
    struct ChunkValues
    {
        alignas (32) std::array<float, chunkSize + padding> input {}, damp {},
            feedbackLevel {}, dry {}, wet1 {}, wet2 {}, outL {}, outR {};
    };

    struct Kernels; // the per-chunk work, in StereoReverb.cpp

    void processChunk (float* left, float* right, int n) noexcept;
    void updateDamping() noexcept;

    Parameters parameters;
    float gain = 0.015f;
    Kernel kernel = Kernel::sse2;
    std::array<std::array<Line, numCombs>, 2> combs;
    std::array<std::array<Line, numAllPasses>, 2> allPasses;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
    ChunkValues values;
};
