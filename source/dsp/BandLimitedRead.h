#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

/** The band-limited ("High") read of a sample.

    The voices read into a shared bus at twice the output rate (TwiceRateBus), whose one sharp
    low-pass (passing 0.4 and stopping from 0.5 of the output rate) brings the sum down to the
    output rate. Whatever a voice's read leaves between 0.5 and 1.5 times the output rate is
    therefore the bus filter's to remove, so each voice needs only a short kernel (8 to 16
    taps): its images and aliases have to be gone only where they would land below half the
    output rate or fold there from above 1.5 times it.

    The kernels read copies of the sample made once at load:
    - for a step up to 1 (nothing lands above half the output rate), the sample at twice its
      rate, read once an output sample into the bus's even samples with a kernel that stops
      every image itself. Only the new samples between the sample's own are kept;
    - for a step from 1 to 2.5, the sample itself, read twice an output sample;
    - above, copies an octave lower in rate each (half-band filtered, every other sample
      kept), each read twice an output sample at a step of 1.25 to 2.5 of its samples.
    The kernels are Kaiser-windowed sincs, eight per octave of steps, interpolated between
    256 phases. Everything up to 0.4 of the lower rate passes flat, a tone that lands above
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
    static constexpr int maximumHalfTaps = 8; // no kernel reaches further, in its copy's samples

    /** The steps (copy samples per output sample) the copies are read at: the sample itself
        from 1 to ownHighest, each octave copy from octaveLowest to 2 octaveLowest. An octave
        copy's half-band filter lets a little of what lay just above its half rate fold back
        below it, which a step of octaveLowest or more keeps out of the output's band. */
    static constexpr double ownHighest = 2.5, octaveLowest = 1.25;

    /** The one set; the first call builds it (a loading thread calls it before any read). */
    static const SincKernels& get();

    const SincKernel& forOwn (double copyStep) const noexcept;
    const SincKernel& forOctave (double copyStep) const noexcept;

    std::array<SincKernel, bands> own, octave;
    SincKernel doubled; // for steps up to 1, read once an output sample
    std::array<double, bands + 1> ownEdges {}, octaveEdges {};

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
    // Level 0 holds the doubled copy's new samples (index i at source position origin + i + 1/2),
    // 1 the sample itself, 2 on the octave copies: steps up to 2.5 * 32 = 80 are band-limited;
    // beyond, the last copy aliases.
    static constexpr int levels = 7;
    static constexpr int coarsest = 1 << (levels - 2); // source samples per sample of the last copy
    static constexpr int halfBandPairs = 16; // the doubling and octave filters' taps each side
    static constexpr int halfBandReach = 2 * halfBandPairs - 1; // in the samples they filter
    static constexpr int loopWrapMargin =
        (SincKernels::maximumHalfTaps + 2) * coarsest + halfBandReach * (coarsest - 1);

    /** Builds the copies of buffer (level 1 reads buffer itself, which must outlive this) and,
        when loopLength > 0, of the looping sound (the lead-in, then loop's first loopLength
        samples repeated). False, with nothing built, for an empty buffer or when memory ran
        out. */
    bool build (const juce::AudioBuffer<float>& buffer,
                const juce::AudioBuffer<float>& loop,
                int loopStart,
                int loopLength);

    /** build() in two halves: the plain copies, which need only the samples, then those of the
        looping sound, which need the loop too. */
    bool buildPlain (const juce::AudioBuffer<float>& buffer);
    void buildLooped (const juce::AudioBuffer<float>& buffer,
                      const juce::AudioBuffer<float>& loop,
                      int loopStart,
                      int loopLength);

    /** Level 1 reads buffer, which holds the samples the copies were made of (moved there). */
    void rebind (const juce::AudioBuffer<float>& buffer) noexcept;

    bool hasPlainCopies() const noexcept { return plainBuilt; }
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
        int readsPerSample = 2; // 1: one read an output sample, into the bus's even samples

        /** Whether the two read alike: the same copy, kernel and count. */
        bool readsAs (const Setup& other) const noexcept
        {
            return level == other.level && kernel == other.kernel && readsPerSample == other.readsPerSample;
        }
    };

    /** For step source samples per output sample: up to a step of 1, one read an output sample
        of the doubled copy; above it, two reads half a step apart of the sample itself or of
        the octave copy that leaves a step in [octaveLowest, 2 octaveLowest). */
    Setup setupFor (double step) const noexcept;

    /** Adds the stereo read at position (source samples) into left and right. looping: the head
        plays the loop. wide: with the wider vector instructions (the same floats). */
    void read (const Setup& setup, double position, bool looping, float& left, float& right) const noexcept;
    void readWide (const Setup& setup, double position, bool looping, float& left, float& right) const noexcept;

    /** A run of reads: step source samples apart, written (not added) into left and right: the
        first always, the others while they lie before limit, at most count. */
    struct Run
    {
        double step = 1.0, limit = 0.0;
        bool looping = false; // the head plays the loop
        int count = 0;
        float* left = nullptr;
        float* right = nullptr;
    };

    /** Takes the run from position on; returns how many reads it wrote and leaves position
        after the last. The same floats as read() one at a time, fewer instructions: reads that
        lie together in one copy share a pass. */
    int readRun (const Setup& setup, double& position, const Run& run) const noexcept;
    int readRunWide (const Setup& setup, double& position, const Run& run) const noexcept;

    /** Bytes the copies hold beyond the sample itself. */
    size_t extraBytes() const noexcept;

    std::array<BandLimitedLevel, levels> plain, looped;
    int loopedOrigin = 0; // source position of looped index 0 at every level
    double loopStart = 0.0, loopLength = 0.0, loopEnd = 0.0;
    bool hasLoop = false, plainBuilt = false, built = false;
};

/** Runs first on a thread of its own and second on the calling one, and returns when both have;
    both on the calling one, one after the other, when no thread can be had. For loading work:
    false when either ran out of memory (or threw anything else). */
template <typename First, typename Second>
bool runSideBySide (First&& first, Second&& second)
{
    std::atomic<bool> firstDone { false };
    const auto guardedFirst = [&first, &firstDone]
    {
        try
        {
            first();
            firstDone = true;
        }
        catch (...)
        {
        }
    };

    std::thread other;
    try
    {
        other = std::thread (guardedFirst);
    }
    catch (...)
    {
        guardedFirst();
    }

    bool secondDone = false;
    try
    {
        second();
        secondDone = true;
    }
    catch (...)
    {
    }
    if (other.joinable())
        other.join();
    return firstDone && secondDone;
}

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
