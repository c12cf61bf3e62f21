#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** The band-limited ("High") read of a sample: copies of the sample made once at load, each an
    octave lower in rate than the one before (low-pass filtered, every other sample kept), read
    with a polyphase Kaiser-windowed sinc whose cutoff follows the voice's step.

    A step of at most 1 (the output rate at or above the sample's) reads the sample itself with
    a kernel that passes 0.4 of the sample's rate and stops its images from 0.6 on. A larger
    step reads the octave copy that leaves a step s' in (1, 2] and one of sixteen kernels per
    octave, each passing 0.4 and stopping from 0.6 of the output rate over its sixteenth of an
    octave. So everything up to 0.4 of the lower rate passes flat and every spurious component
    that lands below 0.4 of the output rate is at least 90 dB down; a tone that lands between
    0.5 and 0.6 of the output rate is only partly removed and aliases above 0.4 of it.

    The looping copies unroll the loop past its end (and start after enough of the lead-in), so
    a read near the wrap sees what plays on either side of it; a looping head wraps
    loopWrapMargin samples later than the linear read's, where its kernel no longer reaches the
    lead-in (BandLimitedSample::wrapAt).

    Building happens on the loading thread; reading allocates nothing. */
namespace dsp
{
struct SincKernel
{
    int taps = 0; // a multiple of eight
    /** phases rows of 2 taps floats: the coefficients at the row's fraction, then how far each
        moves to the next row's, side by side so that one read walks one stretch of memory. */
    std::vector<float> table;
};

class SincKernels
{
public:
    static constexpr int phases = 128;
    static constexpr int perOctave = 16;
    static constexpr int maximumHalfTaps = 36; // no kernel reaches further, in its copy's samples

    /** The one set; the first call builds it (a loading thread calls it before any read). */
    static const SincKernels& get();

    /** The kernel for a step in its copy's samples: up to 1, or in (1, 2]. */
    const SincKernel& forStep (double levelStep) const noexcept;

    SincKernel unity;
    std::array<SincKernel, perOctave> octave;

private:
    SincKernels();
};

/** One channel pair of a band-limited copy: samples at copy indices [0, length), zero outside.
    Index i stands for the source position origin + i * 2^level. */
struct BandLimitedLevel
{
    juce::AudioBuffer<float> data;
    const float* left = nullptr;
    const float* right = nullptr;
    int length = 0;
};

struct BandLimitedSample
{
    static constexpr int levels = 6; // steps up to 64 are band-limited; beyond, the last copy
    static constexpr int decimationHalfTaps = 64;
    static constexpr int loopWrapMargin =
        (SincKernels::maximumHalfTaps + 2) * (1 << (levels - 1)) + decimationHalfTaps * ((1 << (levels - 1)) - 1);

    /** Builds the copies of buffer (level 0 reads buffer itself, which must outlive this) and,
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
        int level = 0;
        double scale = 1.0; // source samples per copy sample
        double inverseScale = 1.0; // its inverse, exact (a power of two)
        const SincKernel* kernel = nullptr;
        double loopFrom = 0.0; // a looping head at or beyond it reads the loop's copy
    };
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

    /** Both at once, for a step of step source samples per output sample. */
    void read (double position, double step, bool looping, float& left, float& right) const noexcept
    {
        read (setupFor (step), position, looping, left, right);
    }

    /** Bytes the copies hold beyond the sample itself. */
    size_t extraBytes() const noexcept;

    std::array<BandLimitedLevel, levels> plain, looped;
    int loopedOrigin = 0; // source position of looped index 0 at every level
    double loopStart = 0.0, loopLength = 0.0, loopEnd = 0.0;
    bool hasLoop = false, built = false;
};

/** Which read the voices use; stored with the sound. */
enum class ReadQuality
{
    linear = 0,
    high = 1
};
} // namespace dsp
