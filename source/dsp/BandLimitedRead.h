#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** The band-limited ("High") read of a sample.

    The voices read at twice the output rate into a shared bus (TwiceRateBus), whose one sharp
    low-pass (passing 0.4 and stopping from 0.5 of the output rate) brings the sum down to the
    output rate. Whatever a voice's read leaves between 0.5 and 1.5 times the output rate is
    therefore the bus filter's to remove, so each voice needs only a short kernel (8 or 12
    taps): its images and aliases have to be gone only where they would land below half the
    output rate or fold there from above 1.5 times it.

    The kernels read copies of the sample made once at load: a copy at twice its rate (for
    notes played below the sample's own rate, whose images would otherwise land low), the
    sample itself, and copies an octave lower in rate each (low-pass filtered, every other
    sample kept) for notes played higher. A voice reads the copy that leaves it between 5/6
    and 5/3 of a copy sample per output sample (or less, on the doubled copy), with one of
    eight Kaiser-windowed sinc kernels per octave of that range, interpolated between 128
    phases. So everything up to 0.4 of the lower rate passes flat, a tone that lands above
    half the output rate is gone, and every spurious component is at least 90 dB down.

    The looping copies unroll the loop past its end (and start after enough of the lead-in), so
    a read near the wrap sees what plays on either side of it; a looping head wraps
    loopWrapMargin samples later than the linear read's, where its kernel no longer reaches the
    lead-in (BandLimitedSample::wrapAt).

    Building happens on the loading thread; reading allocates nothing. */
namespace dsp
{
struct SincKernel
{
    int taps = 0; // a multiple of four
    /** phases rows of 2 taps floats: the coefficients at the row's fraction, then how far each
        moves to the next row's, side by side so that one read walks one stretch of memory. */
    std::vector<float> table;
};

class SincKernels
{
public:
    static constexpr int phases = 256;
    static constexpr int bands = 8; // kernels per octave of steps, for each kind of copy
    static constexpr int maximumHalfTaps = 6; // no kernel reaches further, in its copy's samples

    /** The steps (copy samples per output sample) the sample and its octave copies are read
        at: [ownLowest, 2 ownLowest). Below ownLowest (source samples per output sample) the
        doubled copy is read, at up to 2 ownLowest of its samples per output sample. */
    static constexpr double ownLowest = 5.0 / 6.0;
    static constexpr double doubledLowest = 0.625; // below it, the doubled copy's slow kernel

    /** The one set; the first call builds it (a loading thread calls it before any read). */
    static const SincKernels& get();

    const SincKernel& forOwn (double copyStep) const noexcept;
    const SincKernel& forDoubled (double copyStep) const noexcept;

    std::array<SincKernel, bands> own, doubled;
    SincKernel doubledSlow;

    /** The bus's low-pass at twice the output rate, symmetric, busTaps long. */
    static constexpr int busTaps = 129;
    std::array<float, busTaps> bus {};

private:
    SincKernels();
};

/** One channel pair of a band-limited copy: samples at copy indices [0, length), zero outside.
    Index i stands for the source position origin + i * scale. */
struct BandLimitedLevel
{
    juce::AudioBuffer<float> data;
    const float* left = nullptr;
    const float* right = nullptr;
    int length = 0;
};

struct BandLimitedSample
{
    // Level 0 is the doubled copy, 1 the sample itself, 2 on an octave lower each: steps up to
    // 5/3 * 32 are band-limited; beyond, the last copy aliases.
    static constexpr int levels = 7;
    static constexpr int coarsest = 1 << (levels - 2); // source samples per sample of the last copy
    static constexpr int decimationHalfTaps = 64;
    static constexpr int doublingHalfTaps = 16; // source samples the doubled copy's filter reaches
    static constexpr int loopWrapMargin =
        (SincKernels::maximumHalfTaps + 2) * coarsest + decimationHalfTaps * (coarsest - 1);

    /** Builds the copies of buffer (level 1 reads buffer itself, which must outlive this) and,
        when loopLength > 0, of the looping sound (the lead-in, then loop's first loopLength
        samples repeated). False, with nothing built, for an empty buffer. */
    bool build (const juce::AudioBuffer<float>& buffer,
                const juce::AudioBuffer<float>& loop,
                int loopStart,
                int loopLength);

    bool isBuilt() const noexcept { return built; }

    /** Where a looping head wraps by whole loop lengths, and to what. */
    double wrapAt() const noexcept { return loopEnd + (double) loopWrapMargin; }
    double wrapped (double position) const noexcept;

    /** What a read at one step uses: the copy, the kernel and where the loop's copy takes over.
        A voice at a steady step works it out once. */
    struct Setup
    {
        int level = 1;
        double inverseScale = 1.0; // copy samples per source sample, exact (a power of two)
        const SincKernel* kernel = nullptr;
        double loopFrom = 0.0; // a looping head at or beyond it reads the loop's copy
    };

    /** For step source samples per output sample; the reads themselves come twice as often. */
    Setup setupFor (double step) const noexcept;

    /** Adds the stereo read at position (source samples) into left and right. looping: the head
        plays the loop. wide: with the wider vector instructions (the same floats). */
    void read (const Setup& setup, double position, bool looping, float& left, float& right) const noexcept;
    void readWide (const Setup& setup, double position, bool looping, float& left, float& right) const noexcept;

    /** Writes (not adds) the reads at position, position + step, ... into left and right: the
        first always, the others while they lie before limit, at most count; returns how many
        and leaves position after the last. The same floats as read() one at a time, fewer
        instructions: reads that lie together in one copy share a pass. */
    int readRun (const Setup& setup,
                 double& position,
                 double step,
                 double limit,
                 bool looping,
                 int count,
                 float* left,
                 float* right) const noexcept;
    int readRunWide (const Setup& setup,
                     double& position,
                     double step,
                     double limit,
                     bool looping,
                     int count,
                     float* left,
                     float* right) const noexcept;

    /** Bytes the copies hold beyond the sample itself. */
    size_t extraBytes() const noexcept;

    std::array<BandLimitedLevel, levels> plain, looped;
    int loopedOrigin = 0; // source position of looped index 0 at every level
    double loopStart = 0.0, loopLength = 0.0, loopEnd = 0.0;
    bool hasLoop = false, built = false;
};

/** The High voices' sum at twice the output rate, and the low-pass that brings it to the output
    rate. A block of frames output samples: clear(), then the voices add their 2 * frames reads
    at left() and right(), then addTo() adds the filtered frames into the output. The output
    comes latencyFrames late. */
class TwiceRateBus
{
public:
    static constexpr int maximumFrames = 256;
    static constexpr int latencyFrames = (SincKernels::busTaps - 1) / 4;

    /** Forgets everything it held (the next output starts from silence). */
    void reset() noexcept;

    void clear (int frames) noexcept;
    float* left() noexcept { return leftSamples.data() + history; }
    float* right() noexcept { return rightSamples.data() + history; }

    /** Adds frames output samples into outLeft and outRight (frames as given to clear()).
        written: whether any voice added to the bus since clear(); a bus whose filter holds
        only silence and that got nothing adds nothing. wide: with the wider vector
        instructions (the same floats). */
    void addTo (float* outLeft, float* outRight, int frames, bool written, bool wide) noexcept;

private:
    static constexpr int history = SincKernels::busTaps - 1;
    alignas (32) std::array<float, history + 2 * maximumFrames> leftSamples {}, rightSamples {};
    int quietSamples = history; // how many of the last samples are known to be silence
};

/** Which read the voices use; stored with the sound. */
enum class ReadQuality
{
    linear = 0,
    high = 1
};
} // namespace dsp
