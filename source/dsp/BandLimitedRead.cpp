#include "BandLimitedRead.h"
#include "VectorMath.h"
#include "WideLanes.h"

#include <cmath>
#include <cstring>

namespace dsp
{
namespace
{
    // 96 dB designs, so that the phase interpolation and float rounding still leave 90.
    constexpr double kernelAttenuationDb = 96.0;
    constexpr double decimationAttenuationDb = 100.0;
    constexpr double busAttenuationDb = 100.0;

    double besselI0 (double x) noexcept
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k)
        {
            const double half = x / (2.0 * k);
            term *= half * half;
            sum += term;
            if (term < sum * 1.0e-17)
                break;
        }
        return sum;
    }

    double kaiserBeta (double attenuationDb) noexcept { return 0.1102 * (attenuationDb - 8.7); }

    double kaiser (double x, double beta) noexcept
    {
        const double inside = 1.0 - x * x;
        return inside <= 0.0 ? 0.0 : besselI0 (beta * std::sqrt (inside)) / besselI0 (beta);
    }

    double sinc (double x) noexcept
    {
        if (x == 0.0)
            return 1.0;
        const double a = juce::MathConstants<double>::pi * x;
        return std::sin (a) / a;
    }

    /** A kernel passing up to pass and stopping from stop (cycles per copy sample; the stop
        may lie beyond the copy's own half rate, where only its images are). */
    SincKernel designKernel (double pass, double stop)
    {
        const auto widthFor = [] (int order)
        { return (kernelAttenuationDb - 7.95) / (2.285 * juce::MathConstants<double>::twoPi * order); };
        const double order = widthFor (1) / (stop - pass);
        const int taps = ((int) std::ceil (order + 1.0) + 3) & ~3;

        // The taps rounded up leave the transition narrower than it may be: it starts where the
        // pass band ends, so the kernel is as smooth as it can be between its phases.
        const double cutoff = pass + 0.5 * widthFor (taps - 1);
        const int half = taps / 2;
        jassert (half <= SincKernels::maximumHalfTaps);
        const double beta = kaiserBeta (kernelAttenuationDb);

        // Row q: the fraction q / phases between copy samples; tap m sits at m - half + 1 - fraction.
        const int rows = SincKernels::phases + 1;
        std::vector<float> at ((size_t) (rows * taps));
        for (int q = 0; q < rows; ++q)
        {
            const double fraction = (double) q / SincKernels::phases;
            for (int m = 0; m < taps; ++m)
            {
                const double u = (double) (m - half + 1) - fraction;
                at[(size_t) (q * taps + m)] =
                    (float) (2.0 * cutoff * sinc (2.0 * cutoff * u) * kaiser (u / half, beta));
            }
        }

        SincKernel kernel;
        kernel.taps = taps;
        kernel.table.resize ((size_t) (SincKernels::phases * 2 * taps));
        for (int q = 0; q < SincKernels::phases; ++q)
            for (int m = 0; m < taps; ++m)
            {
                kernel.table[(size_t) ((2 * q) * taps + m)] = at[(size_t) (q * taps + m)];
                kernel.table[(size_t) ((2 * q + 1) * taps + m)] =
                    at[(size_t) ((q + 1) * taps + m)] - at[(size_t) (q * taps + m)];
            }
        return kernel;
    }

    /** The kernel for the copy steps [low, high), where the copy passes up to contentPass of
        its rate: it passes what lands below 0.4 of the output rate, and stops what the bus
        cannot remove: images that land below half the output rate, and anything above 1.5
        times it, which the bus's own sampling would fold down. */
    SincKernel kernelForSteps (double low, double high, double contentPass)
    {
        const double pass = std::min (contentPass, 0.4 / low);
        const double imageFloor = 1.0 - contentPass;
        const double stop = imageFloor * low < 0.5 ? imageFloor : std::max (imageFloor, 1.5 / high);
        return designKernel (pass, stop);
    }

    /** The bus low-pass at twice the output rate: passes 0.2 and stops from 0.25 of it. */
    std::array<float, SincKernels::busTaps> busLowPass()
    {
        constexpr int half = (SincKernels::busTaps - 1) / 2;
        constexpr double pass = 0.2, stop = 0.25, cutoff = 0.5 * (pass + stop);
        const double beta = kaiserBeta (busAttenuationDb);
        std::array<double, SincKernels::busTaps> exact {};
        double sum = 0.0;
        for (int n = -half; n <= half; ++n)
        {
            exact[(size_t) (n + half)] = 2.0 * cutoff * sinc (2.0 * cutoff * n) * kaiser ((double) n / (half + 1), beta);
            sum += exact[(size_t) (n + half)];
        }
        std::array<float, SincKernels::busTaps> taps {};
        for (size_t k = 0; k < taps.size(); ++k)
            taps[k] = (float) (exact[k] / sum);
        return taps;
    }

    /** The decimation low-pass, taps -decimationHalfTaps to decimationHalfTaps: it passes 0.2 and
        stops from 0.25 of the rate it filters at, so that nothing folded by dropping every other
        sample lands where a tone read from the copy would still be heard. */
    std::vector<float> decimationTaps()
    {
        constexpr int half = BandLimitedSample::decimationHalfTaps;
        constexpr double pass = 0.2, stop = 0.25, cutoff = 0.5 * (pass + stop);
        const double beta = kaiserBeta (decimationAttenuationDb);
        std::vector<float> taps ((size_t) (2 * half + 1));
        for (int n = -half; n <= half; ++n)
            taps[(size_t) (n + half)] =
                (float) (2.0 * cutoff * sinc (2.0 * cutoff * n) * kaiser ((double) n / (half + 1), beta));
        return taps;
    }

    /** The doubling filter's odd taps, pairs around each new sample: it passes 0.2 and stops
        from 0.3 of the doubled rate (0.4 and 0.6 of the sample's). */
    std::array<float, BandLimitedSample::doublingHalfTaps> doublingTaps()
    {
        constexpr int half = BandLimitedSample::doublingHalfTaps;
        const double beta = kaiserBeta (decimationAttenuationDb);
        std::array<float, half> taps {};
        for (int j = 0; j < half; ++j)
        {
            const double n = 2.0 * j + 1.0; // in doubled samples
            taps[(size_t) j] = (float) (sinc (0.5 * n) * kaiser (n / (2.0 * half), beta));
        }
        return taps;
    }

    constexpr int block = 1024; // outputs a filter pass works on at a time, in the cache

    /** Low-pass filters x (zero outside [0, length)) and keeps every other sample, from x[0] on. */
    std::vector<float> decimate (const float* x, int length)
    {
        static const auto taps = decimationTaps();
        constexpr int half = BandLimitedSample::decimationHalfTaps;
        constexpr int pad = half / 2 + 1;
        const int outLength = (length + half) / 2 + 1;

        // Even and odd samples apart, with room for the taps on both sides, so the inner loop runs
        // over consecutive outputs: x[2i - 2m] = even[i - m], x[2i - 2m - 1] = odd[i - m - 1].
        std::vector<float> even ((size_t) (outLength + 2 * pad), 0.0f), odd ((size_t) (outLength + 2 * pad), 0.0f);
        for (int i = 0; i < length; ++i)
            ((i & 1) == 0 ? even : odd)[(size_t) (i / 2 + pad)] = x[i];

        std::vector<float> y ((size_t) outLength, 0.0f);
        for (int start = 0; start < outLength; start += block)
        {
            const int end = std::min (outLength, start + block);
            float* out = y.data();
            for (int n = -half; n <= half; ++n)
            {
                const float h = taps[(size_t) (n + half)];
                const bool isEven = (n & 1) == 0;
                const int m = isEven ? n / 2 : (n - 1) / 2;
                const float* from = (isEven ? even.data() - m : odd.data() - m - 1) + pad;
                for (int i = start; i < end; ++i)
                    out[i] += h * from[i];
            }
        }
        return y;
    }

    /** x at twice its rate: its own samples at the even indices, the filter's between them. */
    std::vector<float> doubled (const float* x, int length)
    {
        static const auto taps = doublingTaps();
        constexpr int half = BandLimitedSample::doublingHalfTaps;
        const int pairs = length + half; // the last new samples the filter's tail reaches

        std::vector<float> padded ((size_t) (pairs + 2 * half + 1), 0.0f);
        std::copy (x, x + length, padded.begin() + half);
        const float* at = padded.data() + half; // at[i] = x[i], zero outside

        std::vector<float> between ((size_t) pairs, 0.0f);
        for (int start = 0; start < pairs; start += block)
        {
            const int end = std::min (pairs, start + block);
            float* out = between.data();
            for (int j = 0; j < half; ++j)
            {
                const float h = taps[(size_t) j];
                const float* before = at - j;
                const float* after = at + 1 + j;
                for (int i = start; i < end; ++i)
                    out[i] += h * (before[i] + after[i]);
            }
        }

        std::vector<float> y ((size_t) (2 * pairs), 0.0f);
        for (int i = 0; i < pairs; ++i)
        {
            y[(size_t) (2 * i)] = i < length ? x[i] : 0.0f;
            y[(size_t) (2 * i + 1)] = between[(size_t) i];
        }
        return y;
    }

    void fillLevel (BandLimitedLevel& level, const std::vector<float>& left, const std::vector<float>* right)
    {
        const int length = (int) left.size();
        level.data.setSize (right != nullptr ? 2 : 1, juce::jmax (1, length));
        level.data.clear();
        level.data.copyFrom (0, 0, left.data(), length);
        if (right != nullptr)
            level.data.copyFrom (1, 0, right->data(), length);
        level.length = length;
        level.left = level.data.getReadPointer (0);
        level.right = level.data.getReadPointer (right != nullptr ? 1 : 0);
    }

    /** The doubled copy (level 0) and the octave copies (levels 2 on) of chain's level 1. */
    void buildCopies (std::array<BandLimitedLevel, BandLimitedSample::levels>& chain, bool stereo)
    {
        const auto& own = chain[1];
        {
            const auto left = doubled (own.left, own.length);
            if (stereo)
            {
                const auto right = doubled (own.right, own.length);
                fillLevel (chain[0], left, &right);
            }
            else
            {
                fillLevel (chain[0], left, nullptr);
            }
        }

        for (size_t k = 2; k < chain.size(); ++k)
        {
            const auto& above = chain[k - 1];
            const auto left = decimate (above.left, above.length);
            if (stereo)
            {
                const auto right = decimate (above.right, above.length);
                fillLevel (chain[k], left, &right);
            }
            else
            {
                fillLevel (chain[k], left, nullptr);
            }
        }
    }

    float horizontalSum (Float4 v) noexcept { return (v[0] + v[1]) + (v[2] + v[3]); }

    /** horizontalSum of four vectors at once, each in its lane: the same pairs in the same order. */
    __attribute__ ((always_inline)) inline Float4 horizontalSums (const Float4* v) noexcept
    {
        const Float4 ab =
            __builtin_shufflevector (v[0], v[1], 0, 2, 4, 6) + __builtin_shufflevector (v[0], v[1], 1, 3, 5, 7);
        const Float4 cd =
            __builtin_shufflevector (v[2], v[3], 0, 2, 4, 6) + __builtin_shufflevector (v[2], v[3], 1, 3, 5, 7);
        return __builtin_shufflevector (ab, cd, 0, 2, 4, 6) + __builtin_shufflevector (ab, cd, 1, 3, 5, 7);
    }

    /** Where one read sits in its copy: the kernel's row and how far towards the next, and the
        copy index of its first tap. */
    struct Tap
    {
        const float* coefficients;
        float along;
        double first;
    };

    __attribute__ ((always_inline)) inline Tap tapFor (const SincKernel& kernel, double x) noexcept
    {
        const double whole = std::floor (x);
        const auto fraction = (float) ((x - whole) * SincKernels::phases);
        const int row = juce::jlimit (0, SincKernels::phases - 1, (int) fraction);
        return { kernel.table.data() + 2 * row * kernel.taps,
                 fraction - (float) row,
                 whole - (double) (kernel.taps / 2 - 1) };
    }

    __attribute__ ((always_inline)) inline bool inside (const BandLimitedLevel& level, int taps, double first) noexcept
    {
        return first >= 0.0 && first + taps <= (double) level.length;
    }

    /** The kernel's sums for N reads whose taps all lie inside the copy, taken side by side
        (each read's own sums in the same order as alone, so the same floats as N single
        reads). Eight taps at a time, as two halves of four or one vector of eight: the same
        floats either way. */
    template <bool eight, size_t N>
    __attribute__ ((always_inline)) inline void
        dotInside (const BandLimitedLevel& level, int taps, const Tap* at, float* left, float* right) noexcept
    {
        const float* l[N];
        const float* r[N];
        for (size_t k = 0; k < N; ++k)
        {
            const auto start = (int) at[k].first;
            l[k] = level.left + start;
            r[k] = level.right + start;
        }

        // Taps in eights, then a last four (kernels come in multiples of four) added to the low
        // half: the same order with either width.
        const int eights = taps & ~7;
        Float4 sumLeft[N] {}, sumRight[N] {};
        if constexpr (eight)
        {
            Float8 left8[N] {}, right8[N] {};
            for (int m = 0; m < eights; m += 8)
                for (size_t k = 0; k < N; ++k)
                {
                    Float8 c, dc, xl, xr;
                    std::memcpy (&c, at[k].coefficients + m, sizeof (c));
                    std::memcpy (&dc, at[k].coefficients + taps + m, sizeof (dc));
                    std::memcpy (&xl, l[k] + m, sizeof (xl));
                    std::memcpy (&xr, r[k] + m, sizeof (xr));
                    c += (Float8 {} + at[k].along) * dc;
                    left8[k] += c * xl;
                    right8[k] += c * xr;
                }
            Float4 leftHigh[N], rightHigh[N];
            for (size_t k = 0; k < N; ++k)
            {
                sumLeft[k] = __builtin_shufflevector (left8[k], left8[k], 0, 1, 2, 3);
                leftHigh[k] = __builtin_shufflevector (left8[k], left8[k], 4, 5, 6, 7);
                sumRight[k] = __builtin_shufflevector (right8[k], right8[k], 0, 1, 2, 3);
                rightHigh[k] = __builtin_shufflevector (right8[k], right8[k], 4, 5, 6, 7);
            }
            if (eights < taps)
                for (size_t k = 0; k < N; ++k)
                {
                    const float* coefficients = at[k].coefficients;
                    const Float4 c = load4 (coefficients + eights) + broadcast (at[k].along) * load4 (coefficients + taps + eights);
                    sumLeft[k] += c * load4 (l[k] + eights);
                    sumRight[k] += c * load4 (r[k] + eights);
                }
            for (size_t k = 0; k < N; ++k)
            {
                sumLeft[k] += leftHigh[k];
                sumRight[k] += rightHigh[k];
            }
        }
        else
        {
            Float4 leftHigh[N] {}, rightHigh[N] {}, along[N];
            for (size_t k = 0; k < N; ++k)
                along[k] = broadcast (at[k].along);
            for (int m = 0; m < eights; m += 8)
                for (size_t k = 0; k < N; ++k)
                {
                    const float* coefficients = at[k].coefficients;
                    const float* deltas = coefficients + taps;
                    const Float4 c = load4 (coefficients + m) + along[k] * load4 (deltas + m);
                    const Float4 cHigh = load4 (coefficients + m + 4) + along[k] * load4 (deltas + m + 4);
                    sumLeft[k] += c * load4 (l[k] + m);
                    sumRight[k] += c * load4 (r[k] + m);
                    leftHigh[k] += cHigh * load4 (l[k] + m + 4);
                    rightHigh[k] += cHigh * load4 (r[k] + m + 4);
                }
            if (eights < taps)
                for (size_t k = 0; k < N; ++k)
                {
                    const float* coefficients = at[k].coefficients;
                    const Float4 c = load4 (coefficients + eights) + along[k] * load4 (coefficients + taps + eights);
                    sumLeft[k] += c * load4 (l[k] + eights);
                    sumRight[k] += c * load4 (r[k] + eights);
                }
            for (size_t k = 0; k < N; ++k)
            {
                sumLeft[k] += leftHigh[k];
                sumRight[k] += rightHigh[k];
            }
        }
        // 0 + as a read added to a silent sum has it: a sum of -0 comes out +0.
        if constexpr (N == 4)
        {
            store4 (left, Float4 {} + horizontalSums (sumLeft));
            store4 (right, Float4 {} + horizontalSums (sumRight));
        }
        else
        {
            for (size_t k = 0; k < N; ++k)
            {
                left[k] = 0.0f + horizontalSum (sumLeft[k]);
                right[k] = 0.0f + horizontalSum (sumRight[k]);
            }
        }
    }

    /** A read near either end of the copy: the samples outside are silence. */
    void dotAtEdge (const BandLimitedLevel& level, int taps, const Tap& at, float& left, float& right) noexcept
    {
        const float* deltas = at.coefficients + taps;
        float sumLeft = 0.0f, sumRight = 0.0f;
        for (int m = 0; m < taps; ++m)
        {
            const double index = at.first + m;
            if (index < 0.0 || index >= (double) level.length)
                continue;
            const float c = at.coefficients[m] + at.along * deltas[m];
            sumLeft += c * level.left[(int) index];
            sumRight += c * level.right[(int) index];
        }
        left = 0.0f + sumLeft;
        right = 0.0f + sumRight;
    }

    /** The kernel's sum over x around index j (zero outside [0, length)). */
    template <bool eight>
    __attribute__ ((always_inline)) inline void
        convolve (const BandLimitedLevel& level, const SincKernel& kernel, double x, float& left, float& right) noexcept
    {
        const auto at = tapFor (kernel, x);
        float l = 0.0f, r = 0.0f;
        if (inside (level, kernel.taps, at.first))
            dotInside<eight, 1> (level, kernel.taps, &at, &l, &r);
        else
            dotAtEdge (level, kernel.taps, at, l, r);
        left += l;
        right += r;
    }

    template <bool eight>
    __attribute__ ((always_inline)) inline void readBody (const BandLimitedSample& sample,
                                                          const BandLimitedSample::Setup& setup,
                                                          double position,
                                                          bool looping,
                                                          float& left,
                                                          float& right) noexcept
    {
        // Before the loop's copy the lead-in reads the plain one, which agrees with it there.
        const auto level = (size_t) setup.level;
        if (looping && sample.hasLoop && position >= setup.loopFrom)
            convolve<eight> (sample.looped[level],
                             *setup.kernel,
                             (position - (double) sample.loopedOrigin) * setup.inverseScale,
                             left,
                             right);
        else
            convolve<eight> (sample.plain[level], *setup.kernel, position * setup.inverseScale, left, right);
    }

    /** readRun's body: reads grouped in fours where all four lie inside one copy. */
    template <bool eight>
    __attribute__ ((always_inline)) inline int runBody (const BandLimitedSample& sample,
                                                        const BandLimitedSample::Setup& setup,
                                                        double& position,
                                                        double step,
                                                        double limit,
                                                        bool looping,
                                                        int count,
                                                        float* left,
                                                        float* right) noexcept
    {
        constexpr size_t group = 4;
        const auto& kernel = *setup.kernel;
        const int taps = kernel.taps;
        const auto levelIndex = (size_t) setup.level;
        const bool loops = looping && sample.hasLoop;
        const auto origin = (double) sample.loopedOrigin;
        double p = position;
        int i = 0;

        while (i < count && (i == 0 || p < limit))
        {
            // The next reads while they stay before the limit, in the same copy, away from its ends.
            const bool fromLoop = loops && p >= setup.loopFrom;
            const auto& level = fromLoop ? sample.looped[levelIndex] : sample.plain[levelIndex];
            Tap at[group];
            double next = p;
            int n = 0;
            for (; n < (int) group && i + n < count && (n == 0 || next < limit); ++n)
            {
                if (n > 0 && fromLoop != (loops && next >= setup.loopFrom))
                    break;
                at[(size_t) n] =
                    tapFor (kernel, fromLoop ? (next - origin) * setup.inverseScale : next * setup.inverseScale);
                if (! inside (level, taps, at[(size_t) n].first))
                    break;
                next += step;
            }

            if (n == (int) group)
            {
                dotInside<eight, group> (level, taps, at, left + i, right + i);
                i += n;
                p = next;
                continue;
            }

            // One at a time: at[0] is always worked out.
            if (inside (level, taps, at[0].first))
                dotInside<eight, 1> (level, taps, at, left + i, right + i);
            else
                dotAtEdge (level, taps, at[0], left[i], right[i]);
            ++i;
            p += step;
        }

        position = p;
        return i;
    }
} // namespace

//==============================================================================
SincKernels::SincKernels()
{
    // The sample itself and its octave copies pass up to 0.4 of their rate; the doubled copy 0.2.
    const double ownRatio = 2.0, doubledRatio = 2.0 * ownLowest / doubledLowest;
    for (int b = 0; b < bands; ++b)
    {
        const auto edge = [] (double lowest, double ratio, int k) { return lowest * std::pow (ratio, (double) k / bands); };
        own[(size_t) b] = kernelForSteps (edge (ownLowest, ownRatio, b), edge (ownLowest, ownRatio, b + 1), 0.4);
        doubled[(size_t) b] =
            kernelForSteps (edge (doubledLowest, doubledRatio, b), edge (doubledLowest, doubledRatio, b + 1), 0.2);
    }
    doubledSlow = kernelForSteps (0.0, doubledLowest, 0.2);
    bus = busLowPass();
}

const SincKernels& SincKernels::get()
{
    static const SincKernels kernels;
    return kernels;
}

const SincKernel& SincKernels::forOwn (double copyStep) const noexcept
{
    const int b = (int) std::floor (std::log2 (copyStep / ownLowest) * bands);
    return own[(size_t) juce::jlimit (0, bands - 1, b)];
}

const SincKernel& SincKernels::forDoubled (double copyStep) const noexcept
{
    if (! (copyStep >= doubledLowest))
        return doubledSlow;
    const double ratio = 2.0 * ownLowest / doubledLowest;
    const int b = (int) std::floor (std::log (copyStep / doubledLowest) / std::log (ratio) * bands);
    return doubled[(size_t) juce::jlimit (0, bands - 1, b)];
}

//==============================================================================
bool BandLimitedSample::build (const juce::AudioBuffer<float>& buffer,
                               const juce::AudioBuffer<float>& loop,
                               int loopStartIndex,
                               int loopLengthSamples)
{
    *this = {};
    const int channels = buffer.getNumChannels(), length = buffer.getNumSamples();
    if (channels == 0 || length == 0)
        return false;

    SincKernels::get(); // built here, on the loading thread, never first on the audio thread

    const bool stereo = channels > 1;
    auto& own = plain[1];
    own.left = buffer.getReadPointer (0);
    own.right = buffer.getReadPointer (stereo ? 1 : 0);
    own.length = length;
    buildCopies (plain, stereo);

    const bool loopUsable = loopLengthSamples > 0 && loop.getNumSamples() > loopLengthSamples
                            && loop.getNumChannels() > 0 && loopStartIndex >= 0 && loopStartIndex < length;
    if (loopUsable)
    {
        constexpr int leadIn = 2 * loopWrapMargin + coarsest;
        loopedOrigin = juce::jmax (0, loopStartIndex - leadIn) / coarsest * coarsest;
        const int end = loopStartIndex + loopLengthSamples + 2 * loopWrapMargin + coarsest;

        // The lead-in as the sample has it, then the loop over and over.
        const bool loopStereo = stereo && loop.getNumChannels() > 1;
        std::vector<float> unrolled[2];
        for (int c = 0; c < (loopStereo ? 2 : 1); ++c)
        {
            auto& out = unrolled[c];
            out.resize ((size_t) (end - loopedOrigin));
            const float* source = buffer.getReadPointer (c);
            const float* cycle = loop.getReadPointer (c);
            for (int t = loopedOrigin; t < end; ++t)
                out[(size_t) (t - loopedOrigin)] =
                    t < loopStartIndex ? source[t] : cycle[(t - loopStartIndex) % loopLengthSamples];
        }
        fillLevel (looped[1], unrolled[0], loopStereo ? &unrolled[1] : nullptr);
        buildCopies (looped, loopStereo);

        loopStart = loopStartIndex;
        loopLength = loopLengthSamples;
        loopEnd = loopStart + loopLength;
        hasLoop = true;
    }

    built = true;
    return true;
}

double BandLimitedSample::wrapped (double position) const noexcept
{
    const double from = loopStart + (double) loopWrapMargin;
    return from + std::fmod (position - from, loopLength);
}

BandLimitedSample::Setup BandLimitedSample::setupFor (double step) const noexcept
{
    const auto& kernels = SincKernels::get();
    Setup setup;
    if (! (step >= SincKernels::ownLowest))
    {
        setup.level = 0;
        setup.inverseScale = 2.0;
        setup.kernel = &kernels.forDoubled (2.0 * step);
        // The doubled copy reaches doublingHalfTaps source samples on either side of a sample.
        setup.loopFrom = loopStart - (double) (doublingHalfTaps + SincKernels::maximumHalfTaps + 2);
        return setup;
    }

    int exponent = 0;
    const double mantissa = std::frexp (step / SincKernels::ownLowest, &exponent); // in [0.5, 1)
    juce::ignoreUnused (mantissa);
    const int octave = juce::jlimit (0, levels - 2, exponent - 1); // step / ownLowest in [2^octave, 2^(octave + 1))
    setup.level = 1 + octave;
    setup.inverseScale = std::ldexp (1.0, -octave);
    setup.kernel = &kernels.forOwn (step * setup.inverseScale);
    setup.loopFrom =
        loopStart - (double) ((SincKernels::maximumHalfTaps + 2) * (1 << octave) + decimationHalfTaps * ((1 << octave) - 1));
    return setup;
}

void BandLimitedSample::read (const Setup& setup,
                              double position,
                              bool looping,
                              float& left,
                              float& right) const noexcept
{
    readBody<false> (*this, setup, position, looping, left, right);
}

void BandLimitedSample::readWide (const Setup& setup,
                                  double position,
                                  bool looping,
                                  float& left,
                                  float& right) const noexcept
{
    dsp::withWideLanes (
        true,
        [] (auto wideBuild,
            const BandLimitedSample* sample,
            const Setup* chosen,
            double at,
            bool loops,
            float* outLeft,
            float* outRight) KETTLEWAX_LANES_BODY
        { readBody<decltype (wideBuild)::value> (*sample, *chosen, at, loops, *outLeft, *outRight); },
        this,
        &setup,
        position,
        looping,
        &left,
        &right);
}

int BandLimitedSample::readRun (const Setup& setup,
                                double& position,
                                double step,
                                double limit,
                                bool looping,
                                int count,
                                float* left,
                                float* right) const noexcept
{
    return runBody<false> (*this, setup, position, step, limit, looping, count, left, right);
}

int BandLimitedSample::readRunWide (const Setup& setup,
                                    double& position,
                                    double step,
                                    double limit,
                                    bool looping,
                                    int count,
                                    float* left,
                                    float* right) const noexcept
{
    return dsp::withWideLanes (
        true,
        [] (auto wideBuild,
            const BandLimitedSample* sample,
            const Setup* chosen,
            double* at,
            double by,
            double until,
            bool loops,
            int n,
            float* outLeft,
            float* outRight) KETTLEWAX_LANES_BODY {
            return runBody<decltype (wideBuild)::value> (*sample, *chosen, *at, by, until, loops, n, outLeft, outRight);
        },
        this,
        &setup,
        &position,
        step,
        limit,
        looping,
        count,
        left,
        right);
}

size_t BandLimitedSample::extraBytes() const noexcept
{
    // The sample's own level reads the sample and holds nothing of its own.
    size_t bytes = 0;
    for (const auto* chain : { &plain, &looped })
        for (const auto& level : *chain)
            bytes += (size_t) level.data.getNumChannels() * (size_t) level.data.getNumSamples() * sizeof (float);
    return bytes;
}

//==============================================================================
namespace
{
    /** One filtered frame per output sample: taps over the bus from frame i's window on. */
    template <bool eight>
    __attribute__ ((always_inline)) inline void
        decimateBus (const float* taps, const float* left, const float* right, float* outLeft, float* outRight, int frames) noexcept
    {
        constexpr int count = SincKernels::busTaps, eights = count & ~7, fours = count & ~3;
        for (int i = 0; i < frames; ++i)
        {
            const float* l = left + 2 * i;
            const float* r = right + 2 * i;
            Float4 sumLeft {}, sumRight {}, leftHigh {}, rightHigh {};
            if constexpr (eight)
            {
                Float8 left8 {}, right8 {};
                for (int m = 0; m < eights; m += 8)
                {
                    Float8 h, xl, xr;
                    std::memcpy (&h, taps + m, sizeof (h));
                    std::memcpy (&xl, l + m, sizeof (xl));
                    std::memcpy (&xr, r + m, sizeof (xr));
                    left8 += h * xl;
                    right8 += h * xr;
                }
                sumLeft = __builtin_shufflevector (left8, left8, 0, 1, 2, 3);
                leftHigh = __builtin_shufflevector (left8, left8, 4, 5, 6, 7);
                sumRight = __builtin_shufflevector (right8, right8, 0, 1, 2, 3);
                rightHigh = __builtin_shufflevector (right8, right8, 4, 5, 6, 7);
            }
            else
            {
                for (int m = 0; m < eights; m += 8)
                {
                    const Float4 h = load4 (taps + m), hHigh = load4 (taps + m + 4);
                    sumLeft += h * load4 (l + m);
                    sumRight += h * load4 (r + m);
                    leftHigh += hHigh * load4 (l + m + 4);
                    rightHigh += hHigh * load4 (r + m + 4);
                }
            }
            for (int m = eights; m < fours; m += 4)
            {
                const Float4 h = load4 (taps + m);
                sumLeft += h * load4 (l + m);
                sumRight += h * load4 (r + m);
            }
            sumLeft += leftHigh;
            sumRight += rightHigh;
            float totalLeft = horizontalSum (sumLeft), totalRight = horizontalSum (sumRight);
            for (int m = fours; m < count; ++m)
            {
                totalLeft += taps[m] * l[m];
                totalRight += taps[m] * r[m];
            }
            outLeft[i] += totalLeft;
            outRight[i] += totalRight;
        }
    }
} // namespace

void TwiceRateBus::reset() noexcept
{
    leftSamples.fill (0.0f);
    rightSamples.fill (0.0f);
    quietSamples = history;
}

void TwiceRateBus::clear (int frames) noexcept
{
    jassert (frames > 0 && frames <= maximumFrames);
    std::fill_n (left(), 2 * frames, 0.0f);
    std::fill_n (right(), 2 * frames, 0.0f);
}

void TwiceRateBus::addTo (float* outLeft, float* outRight, int frames, bool written, bool wide) noexcept
{
    quietSamples = written ? 0 : std::min (quietSamples + 2 * frames, 1 << 20);
    if (quietSamples < history + 2 * frames)
    {
        // Output frame i is the filter over the bus up to its sample 2i, the history holding
        // the samples before this block's; the filter's middle tap puts it latencyFrames late.
        dsp::withWideLanes (
            wide,
            [] (auto wideBuild, const float* taps, const float* l, const float* r, float* outL, float* outR, int n)
                KETTLEWAX_LANES_BODY { decimateBus<decltype (wideBuild)::value> (taps, l, r, outL, outR, n); },
            SincKernels::get().bus.data(),
            leftSamples.data(),
            rightSamples.data(),
            outLeft,
            outRight,
            frames);
    }

    // The last samples become the next block's history.
    std::copy_n (leftSamples.data() + 2 * frames, history, leftSamples.data());
    std::copy_n (rightSamples.data() + 2 * frames, history, rightSamples.data());
}
} // namespace dsp
