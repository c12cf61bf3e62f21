#include "BandLimitedRead.h"
#include "VectorMath.h"
#include "WideLanes.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace dsp
{
namespace
{
    // 96 dB designs, so that the phase interpolation and float rounding still leave 90.
    constexpr double kernelAttenuationDb = 96.0;
    constexpr double halfBandAttenuationDb = 100.0;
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
    SincKernel designKernel (double pass, double stop, int leastTaps = 0)
    {
        const auto widthFor = [] (int order)
        { return (kernelAttenuationDb - 7.95) / (2.285 * juce::MathConstants<double>::twoPi * order); };
        const double order = widthFor (1) / (stop - pass);
        const int taps = std::max (leastTaps, ((int) std::ceil (order + 1.0) + 3) & ~3);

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
            exact[(size_t) (n + half)] =
                2.0 * cutoff * sinc (2.0 * cutoff * n) * kaiser ((double) n / (half + 1), beta);
            sum += exact[(size_t) (n + half)];
        }
        std::array<float, SincKernels::busTaps> taps {};
        for (size_t k = 0; k < taps.size(); ++k)
            taps[k] = (float) (exact[k] / sum);
        return taps;
    }

    /** The half-band filter's taps beside its middle one, for offsets of 2j + 1 samples at the
        higher rate: passes 0.2 and stops from 0.3 of it. At twice a sample's rate it makes the
        doubled copy; at a copy's rate it takes the octave below (0.4 and 0.6 of that rate). */
    std::array<float, BandLimitedSample::halfBandPairs> halfBandTaps (double gain)
    {
        constexpr int pairs = BandLimitedSample::halfBandPairs;
        const double beta = kaiserBeta (halfBandAttenuationDb);
        std::array<float, pairs> taps {};
        for (int j = 0; j < pairs; ++j)
        {
            const double n = 2.0 * j + 1.0;
            taps[(size_t) j] = (float) (gain * sinc (0.5 * n) * kaiser (n / (2.0 * pairs), beta));
        }
        return taps;
    }

    constexpr int block = 1024; // outputs a filter pass works on at a time, in the cache

    /** out[i] = first[i] * middle (or 0) + the sum over j of taps[j] * (a[i - j] + b[i + j]),
        in that order, for i in [0, count); a and b must be readable that far. The same floats
        at any vector width: each output's sum runs in one order. */
    template <bool> // built for each width (see withWideLanes): the same loop, wider vectors
    __attribute__ ((always_inline)) inline void pairSums (const float* taps,
                                                          const float* first,
                                                          float middle,
                                                          const float* a,
                                                          const float* b,
                                                          float* out,
                                                          int count) noexcept
    {
        constexpr int pairs = BandLimitedSample::halfBandPairs;
        for (int start = 0; start < count; start += block)
        {
            const int end = std::min (count, start + block);
            for (int i = start; i < end; ++i)
                out[i] = first != nullptr ? first[i] * middle : 0.0f;
            for (int j = 0; j < pairs; ++j)
            {
                const float h = taps[j];
                const float* before = a - j;
                const float* after = b + j;
                for (int i = start; i < end; ++i)
                    out[i] += h * (before[i] + after[i]);
            }
        }
    }

    void runPairSums (const float* taps,
                      const float* first,
                      float middle,
                      const float* a,
                      const float* b,
                      float* out,
                      int count)
    {
        dsp::withWideLanes (
            wideLanes(),
            [] (auto wideBuild,
                const float* h,
                const float* centre,
                float m,
                const float* before,
                const float* after,
                float* to,
                int n) KETTLEWAX_LANES_BODY
            { pairSums<decltype (wideBuild)::value> (h, centre, m, before, after, to, n); },
            taps,
            first,
            middle,
            a,
            b,
            out,
            count);
    }

    int decimatedLength (int length) noexcept { return (length + BandLimitedSample::halfBandReach) / 2 + 1; }

    /** x (zero outside [0, length)) low-pass filtered with every other sample kept, from x[0] on:
        writes decimatedLength (length) samples to out. */
    void decimate (const float* x, int length, float* out)
    {
        static const auto taps = halfBandTaps (0.5);
        constexpr int pad = BandLimitedSample::halfBandPairs + 1;
        const int outLength = decimatedLength (length);

        // y[i] = x[2i] / 2 + the sum over j of taps[j] * (x[2i - 2j - 1] + x[2i + 2j + 1]).
        std::vector<float> even ((size_t) (outLength + 2 * pad), 0.0f), odd ((size_t) (outLength + 2 * pad), 0.0f);
        for (int i = 0; i < length; ++i)
            ((i & 1) == 0 ? even : odd)[(size_t) (i / 2 + pad)] = x[i];
        const float* o = odd.data() + pad; // o[m] = x[2m + 1]
        runPairSums (taps.data(), even.data() + pad, 0.5f, o - 1, o, out, outLength);
    }

    int doubledLength (int length) noexcept { return length + BandLimitedSample::halfBandPairs; }

    /** The samples x would have halfway between its own at twice its rate: doubledLength (length)
        of them, the one after x[i] at i. */
    void doubled (const float* x, int length, float* out)
    {
        static const auto taps = halfBandTaps (1.0);
        constexpr int pairs = BandLimitedSample::halfBandPairs;
        const int between = doubledLength (length); // the last ones the filter's tail reaches

        std::vector<float> padded ((size_t) (between + 2 * pairs + 1), 0.0f);
        std::copy (x, x + length, padded.begin() + pairs);
        const float* at = padded.data() + pairs; // at[i] = x[i], zero outside
        runPairSums (taps.data(), nullptr, 0.0f, at, at + 1, out, between);
    }

    void allocateLevel (BandLimitedLevel& level, int channels, int length)
    {
        level.data.setSize (channels, juce::jmax (1, length), false, false, true);
        level.length = length;
        level.left = level.data.getReadPointer (0);
        level.right = level.data.getReadPointer (channels > 1 ? 1 : 0);
    }

    using Chain = std::array<BandLimitedLevel, BandLimitedSample::levels>;

    /** Runs work; false when it ran out of memory (or threw anything else). */
    template <typename Work>
    bool succeeds (Work&& work)
    {
        try
        {
            work();
            return true;
        }
        catch (...)
        {
            return false;
        }
    }

    /** Room for the doubled copy (level 0) and the octave copies (levels 2 on) of chain's level 1. */
    void allocateCopies (Chain& chain, int channels)
    {
        allocateLevel (chain[0], channels, doubledLength (chain[1].length));
        for (size_t k = 2; k < chain.size(); ++k)
            allocateLevel (chain[k], channels, decimatedLength (chain[k - 1].length));
    }

    /** Channel c of the copies allocateCopies made room for. */
    void fillCopies (Chain& chain, int c)
    {
        const auto channelOf = [c] (const BandLimitedLevel& level) { return c == 0 ? level.left : level.right; };
        const auto& own = chain[1];
        doubled (channelOf (own), own.length, chain[0].data.getWritePointer (c));
        for (size_t k = 2; k < chain.size(); ++k)
            decimate (channelOf (chain[k - 1]), chain[k - 1].length, chain[k].data.getWritePointer (c));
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

    __attribute__ ((always_inline)) inline Tap tapFor (const SincKernel& kernel, double x, int taps) noexcept
    {
        const double whole = std::floor (x);
        const auto fraction = (float) ((x - whole) * SincKernels::phases);
        const int row = juce::jlimit (0, SincKernels::phases - 1, (int) fraction);
        return { kernel.table.data() + 2 * row * taps, fraction - (float) row, whole - (double) (taps / 2 - 1) };
    }

    __attribute__ ((always_inline)) inline Tap tapFor (const SincKernel& kernel, double x) noexcept
    {
        return tapFor (kernel, x, kernel.taps);
    }

    __attribute__ ((always_inline)) inline bool inside (const BandLimitedLevel& level, int taps, double first) noexcept
    {
        return first >= 0.0 && first + taps <= (double) level.length;
    }

    /** One read's sums, four lanes a channel still to be added across: taps in eights (as two
        halves of four, or one vector of eight), then a last four (kernels come in multiples of
        four) added to the low half, then the high half: the same floats with either width. */
    template <bool eight>
    __attribute__ ((always_inline)) inline void readSums (const float* coefficients,
                                                          float along,
                                                          const float* l,
                                                          const float* r,
                                                          int taps,
                                                          Float4& sumLeft,
                                                          Float4& sumRight) noexcept
    {
        const float* deltas = coefficients + taps;
        const int eights = taps & ~7;
        Float4 leftHigh {}, rightHigh {};
        sumLeft = Float4 {};
        sumRight = Float4 {};
        if constexpr (eight)
        {
            Float8 left8 {}, right8 {};
            const Float8 along8 = Float8 {} + along;
            for (int m = 0; m < eights; m += 8)
            {
                Float8 c, dc, xl, xr;
                std::memcpy (&c, coefficients + m, sizeof (c));
                std::memcpy (&dc, deltas + m, sizeof (dc));
                std::memcpy (&xl, l + m, sizeof (xl));
                std::memcpy (&xr, r + m, sizeof (xr));
                c += along8 * dc;
                if (m == 0)
                {
                    left8 = c * xl;
                    right8 = c * xr;
                }
                else
                {
                    left8 += c * xl;
                    right8 += c * xr;
                }
            }
            if (eights > 0)
            {
                sumLeft = __builtin_shufflevector (left8, left8, 0, 1, 2, 3);
                leftHigh = __builtin_shufflevector (left8, left8, 4, 5, 6, 7);
                sumRight = __builtin_shufflevector (right8, right8, 0, 1, 2, 3);
                rightHigh = __builtin_shufflevector (right8, right8, 4, 5, 6, 7);
            }
        }
        else
        {
            const Float4 along4 = broadcast (along);
            for (int m = 0; m < eights; m += 8)
            {
                const Float4 c = load4 (coefficients + m) + along4 * load4 (deltas + m);
                const Float4 cHigh = load4 (coefficients + m + 4) + along4 * load4 (deltas + m + 4);
                if (m == 0)
                {
                    sumLeft = c * load4 (l + m);
                    sumRight = c * load4 (r + m);
                    leftHigh = cHigh * load4 (l + m + 4);
                    rightHigh = cHigh * load4 (r + m + 4);
                }
                else
                {
                    sumLeft += c * load4 (l + m);
                    sumRight += c * load4 (r + m);
                    leftHigh += cHigh * load4 (l + m + 4);
                    rightHigh += cHigh * load4 (r + m + 4);
                }
            }
        }
        if (eights < taps)
        {
            const Float4 c = load4 (coefficients + eights) + broadcast (along) * load4 (deltas + eights);
            sumLeft += c * load4 (l + eights);
            sumRight += c * load4 (r + eights);
        }
        sumLeft += leftHigh;
        sumRight += rightHigh;
    }

    /** readSums for a 16-tap kernel whose first eight taps read a and last eight read b: the
        same floats as readSums when b is a + 8. */
    template <bool eight>
    __attribute__ ((always_inline)) inline void readSumsSplit (const float* coefficients,
                                                               float along,
                                                               const float* la,
                                                               const float* ra,
                                                               const float* lb,
                                                               const float* rb,
                                                               Float4& sumLeft,
                                                               Float4& sumRight) noexcept
    {
        constexpr int taps = 16;
        const float* deltas = coefficients + taps;
        if constexpr (eight)
        {
            const Float8 along8 = Float8 {} + along;
            Float8 c0, d0, c1, d1, xl, xr, yl, yr;
            std::memcpy (&c0, coefficients, sizeof (c0));
            std::memcpy (&d0, deltas, sizeof (d0));
            std::memcpy (&c1, coefficients + 8, sizeof (c1));
            std::memcpy (&d1, deltas + 8, sizeof (d1));
            std::memcpy (&xl, la, sizeof (xl));
            std::memcpy (&xr, ra, sizeof (xr));
            std::memcpy (&yl, lb, sizeof (yl));
            std::memcpy (&yr, rb, sizeof (yr));
            c0 += along8 * d0;
            c1 += along8 * d1;
            Float8 left8 = c0 * xl, right8 = c0 * xr;
            left8 += c1 * yl;
            right8 += c1 * yr;
            sumLeft =
                __builtin_shufflevector (left8, left8, 0, 1, 2, 3) + __builtin_shufflevector (left8, left8, 4, 5, 6, 7);
            sumRight = __builtin_shufflevector (right8, right8, 0, 1, 2, 3)
                       + __builtin_shufflevector (right8, right8, 4, 5, 6, 7);
        }
        else
        {
            const Float4 along4 = broadcast (along);
            const Float4 c0 = load4 (coefficients) + along4 * load4 (deltas);
            const Float4 c0High = load4 (coefficients + 4) + along4 * load4 (deltas + 4);
            const Float4 c1 = load4 (coefficients + 8) + along4 * load4 (deltas + 8);
            const Float4 c1High = load4 (coefficients + 12) + along4 * load4 (deltas + 12);
            Float4 leftLow = c0 * load4 (la), rightLow = c0 * load4 (ra);
            Float4 leftHigh = c0High * load4 (la + 4), rightHigh = c0High * load4 (ra + 4);
            leftLow += c1 * load4 (lb);
            rightLow += c1 * load4 (rb);
            leftHigh += c1High * load4 (lb + 4);
            rightHigh += c1High * load4 (rb + 4);
            sumLeft = leftLow + leftHigh;
            sumRight = rightLow + rightHigh;
        }
    }

    /** The doubled copy keeps only the samples between the sample's own: index j at twice the
        rate is own[j / 2] when even and between[(j - 1) / 2] when odd. Its kernel's rows hold the
        even taps' coefficients, then the odd ones', so that a read from index first takes its
        first eight taps from the one holding index first and its last eight from the other. */
    struct Halves
    {
        const float *leftA, *rightA, *leftB, *rightB;
    };

    __attribute__ ((always_inline)) inline Halves
        halvesFor (const BandLimitedLevel& own, const BandLimitedLevel& between, int first) noexcept
    {
        const int a = first / 2; // first is never negative here
        if ((first & 1) == 0)
            return { own.left + a, own.right + a, between.left + a, between.right + a };
        return { between.left + a, between.right + a, own.left + a + 1, own.right + a + 1 };
    }

    __attribute__ ((always_inline)) inline bool
        insideHalves (const BandLimitedLevel& own, const BandLimitedLevel& between, int first) noexcept
    {
        return first >= 0 && first / 2 + 9 <= own.length && first / 2 + 8 <= between.length;
    }

    /** A doubled read near either end: what lies outside is silence. */
    void dotDoubledAtEdge (const BandLimitedLevel& own,
                           const BandLimitedLevel& between,
                           const Tap& at,
                           float& left,
                           float& right) noexcept
    {
        constexpr int taps = 16;
        const float* deltas = at.coefficients + taps;
        float sumLeft = 0.0f, sumRight = 0.0f;
        for (int m = 0; m < taps; ++m)
        {
            const double j = at.first + m;
            if (j < 0.0)
                continue;
            const auto index = (juce::int64) j;
            const bool even = (index & 1) == 0;
            const auto& from = even ? own : between;
            const auto i = (int) (even ? index / 2 : (index - 1) / 2);
            if (i >= from.length)
                continue;
            const int tap = (m & 1) == 0 ? m / 2 : 8 + m / 2;
            const float c = at.coefficients[tap] + at.along * deltas[tap];
            sumLeft += c * from.left[i];
            sumRight += c * from.right[i];
        }
        left = 0.0f + sumLeft;
        right = 0.0f + sumRight;
    }

    template <bool eight>
    __attribute__ ((always_inline)) inline void dotDoubled (const BandLimitedLevel& own,
                                                            const BandLimitedLevel& between,
                                                            const Tap& at,
                                                            float& left,
                                                            float& right) noexcept
    {
        const auto start = (int) at.first;
        if (! (at.first >= 0.0 && insideHalves (own, between, start)))
        {
            dotDoubledAtEdge (own, between, at, left, right);
            return;
        }
        const auto h = halvesFor (own, between, start);
        Float4 sumLeft, sumRight;
        readSumsSplit<eight> (at.coefficients, at.along, h.leftA, h.rightA, h.leftB, h.rightB, sumLeft, sumRight);
        left = 0.0f + horizontalSum (sumLeft);
        right = 0.0f + horizontalSum (sumRight);
    }

    /** The kernel's sums for N reads whose taps all lie inside the copy, one read after another
        (each read's own sums in the same order as alone, so the same floats as N single
        reads), then added across together. */
    template <bool eight, size_t N>
    __attribute__ ((always_inline)) inline void
        dotInside (const BandLimitedLevel& level, int taps, const Tap* at, float* left, float* right) noexcept
    {
        Float4 sumLeft[N], sumRight[N];
        for (size_t k = 0; k < N; ++k)
        {
            const auto start = (int) at[k].first;
            readSums<eight> (at[k].coefficients,
                             at[k].along,
                             level.left + start,
                             level.right + start,
                             taps,
                             sumLeft[k],
                             sumRight[k]);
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
        if (level == 0)
        {
            const bool fromLoop = looping && sample.hasLoop && position >= setup.loopFrom;
            const auto& chain = fromLoop ? sample.looped : sample.plain;
            const double origin = fromLoop ? (double) sample.loopedOrigin : 0.0;
            float l = 0.0f, r = 0.0f;
            dotDoubled<eight> (chain[1],
                               chain[0],
                               tapFor (*setup.kernel, (position - origin) * setup.inverseScale),
                               l,
                               r);
            left += l;
            right += r;
            return;
        }
        if (looping && sample.hasLoop && position >= setup.loopFrom)
            convolve<eight> (sample.looped[level],
                             *setup.kernel,
                             (position - (double) sample.loopedOrigin) * setup.inverseScale,
                             left,
                             right);
        else
            convolve<eight> (sample.plain[level], *setup.kernel, position * setup.inverseScale, left, right);
    }

    /** readRun's body: reads grouped in fours where all four lie inside one copy. Positions
        only grow, so a group whose first and last reads lie inside the copy, on one side of
        the loop copy's takeover and before the limit has all four there. */
    template <bool eight, int fixedTaps, bool doubledCopy = false>
    __attribute__ ((always_inline)) inline int runBodyFor (const BandLimitedSample& sample,
                                                           const BandLimitedSample::Setup& setup,
                                                           double& position,
                                                           const BandLimitedSample::Run& run) noexcept
    {
        const double step = run.step, limit = run.limit;
        const bool looping = run.looping;
        const int count = run.count;
        float* const left = run.left;
        float* const right = run.right;
        constexpr int group = 4;
        const auto& kernel = *setup.kernel;
        const int taps = fixedTaps > 0 ? fixedTaps : kernel.taps;
        const auto levelIndex = (size_t) setup.level;
        const bool loops = looping && sample.hasLoop;
        const double scale = setup.inverseScale;
        double p = position;
        int i = 0;

        while (i < count && (i == 0 || p < limit))
        {
            const bool fromLoop = loops && p >= setup.loopFrom;
            const auto& chain = fromLoop ? sample.looped : sample.plain;
            const auto& level = chain[levelIndex];
            const auto& own = chain[1];
            const auto origin = fromLoop ? (double) sample.loopedOrigin : 0.0; // p - 0 is p: the same floats
            const double sideEnd = loops && ! fromLoop ? setup.loopFrom : std::numeric_limits<double>::infinity();
            const int lastFirst = level.length - taps;

            while (i + group <= count)
            {
                const double p1 = p + step, p2 = p1 + step, p3 = p2 + step;
                if (! (p3 < limit && p3 < sideEnd))
                    break;

                // The four reads' places side by side, as tapFor finds each: where a read is
                // inside the copy its index is positive, so truncating is flooring there, and a
                // group with one outside is taken one read at a time.
                const Double4 x = (Double4 { p, p1, p2, p3 } - origin) * scale;
                const Int4 whole = __builtin_convertvector(x, Int4);
                const Int4 first = whole - (taps / 2 - 1);
                if (doubledCopy ? ! (first[0] >= 0 && insideHalves (own, level, first[group - 1]))
                                : ! (first[0] >= 0 && first[group - 1] <= lastFirst))
                    break;
                const Float4 fraction = __builtin_convertvector((x - __builtin_convertvector(whole, Double4))
                                                                    * (double) SincKernels::phases,
                                                                Float4);
                Int4 row = __builtin_convertvector(fraction, Int4);
                row = row < 0 ? 0 : row;
                row = row > SincKernels::phases - 1 ? SincKernels::phases - 1 : row;
                const Float4 along = fraction - __builtin_convertvector(row, Float4);
                const Int4 offset = row * (2 * taps);

                Float4 sumLeft[group], sumRight[group];
                for (size_t k = 0; k < (size_t) group; ++k)
                {
                    if constexpr (doubledCopy)
                    {
                        const auto h = halvesFor (own, level, first[k]);
                        readSumsSplit<eight> (kernel.table.data() + offset[k],
                                              along[k],
                                              h.leftA,
                                              h.rightA,
                                              h.leftB,
                                              h.rightB,
                                              sumLeft[k],
                                              sumRight[k]);
                    }
                    else
                    {
                        readSums<eight> (kernel.table.data() + offset[k],
                                         along[k],
                                         level.left + first[k],
                                         level.right + first[k],
                                         taps,
                                         sumLeft[k],
                                         sumRight[k]);
                    }
                }
                store4 (left + i, Float4 {} + horizontalSums (sumLeft));
                store4 (right + i, Float4 {} + horizontalSums (sumRight));
                i += group;
                p = p3 + step;
            }

            if (i >= count || (i > 0 && ! (p < limit)))
                break;

            // One at a time.
            const auto at = tapFor (kernel, (p - origin) * scale, taps);
            if constexpr (doubledCopy)
                dotDoubled<eight> (own, level, at, left[i], right[i]);
            else if (inside (level, taps, at.first))
                dotInside<eight, 1> (level, taps, &at, left + i, right + i);
            else
                dotAtEdge (level, taps, at, left[i], right[i]);
            ++i;
            p += step;
        }

        position = p;
        return i;
    }

    /** runBodyFor with the kernels' usual lengths fixed, so that their loops unroll. */
    template <bool eight>
    __attribute__ ((always_inline)) inline int runBody (const BandLimitedSample& sample,
                                                        const BandLimitedSample::Setup& setup,
                                                        double& position,
                                                        const BandLimitedSample::Run& run) noexcept
    {
        if (setup.level == 0)
            return runBodyFor<eight, 16, true> (sample, setup, position, run);
        switch (setup.kernel->taps)
        {
            case 8:
                return runBodyFor<eight, 8> (sample, setup, position, run);
            case 12:
                return runBodyFor<eight, 12> (sample, setup, position, run);
            case 16:
                return runBodyFor<eight, 16> (sample, setup, position, run);
            default:
                return runBodyFor<eight, 0> (sample, setup, position, run);
        }
    }
} // namespace

//==============================================================================
SincKernels::SincKernels()
{
    // The sample itself and its octave copies pass up to 0.4 of their rate.
    for (int b = 0; b <= bands; ++b)
    {
        ownEdges[(size_t) b] = std::pow (ownHighest, (double) b / bands);
        octaveEdges[(size_t) b] = octaveLowest * std::exp2 ((double) b / bands);
    }
    for (size_t b = 0; b < (size_t) bands; ++b)
    {
        own[b] = kernelForSteps (ownEdges[b], ownEdges[b + 1], 0.4);
        octave[b] = kernelForSteps (octaveEdges[b], octaveEdges[b + 1], 0.4);
    }

    // The doubled copy passes up to 0.2 of its rate; read once an output sample, it has no bus
    // to lean on and stops all of its images, and it counts twice, as the bus takes it at every
    // other of its samples.
    doubled = designKernel (0.2, 0.8, 16);
    for (auto& c : doubled.table)
        c *= 2.0f;

    // Its rows as the doubled copy is kept (see halvesFor): the even taps, then the odd ones.
    for (size_t row = 0; row < doubled.table.size(); row += 16)
    {
        float reordered[16];
        for (int m = 0; m < 16; ++m)
            reordered[(m & 1) == 0 ? m / 2 : 8 + m / 2] = doubled.table[row + (size_t) m];
        std::copy (reordered, reordered + 16, doubled.table.begin() + (long) row);
    }

    bus = busLowPass();
}

const SincKernels& SincKernels::get()
{
    static const SincKernels kernels;
    return kernels;
}

namespace
{
    /** The band of edges that copyStep falls in (the first or last beyond them). */
    template <size_t N>
    size_t bandOf (const std::array<double, N>& edges, double copyStep) noexcept
    {
        size_t b = 0;
        while (b + 2 < N && copyStep >= edges[b + 1])
            ++b;
        return b;
    }
} // namespace

const SincKernel& SincKernels::forOwn (double copyStep) const noexcept { return own[bandOf (ownEdges, copyStep)]; }

const SincKernel& SincKernels::forOctave (double copyStep) const noexcept
{
    return octave[bandOf (octaveEdges, copyStep)];
}

//==============================================================================
bool BandLimitedSample::build (const juce::AudioBuffer<float>& buffer,
                               const juce::AudioBuffer<float>& loop,
                               int loopStartIndex,
                               int loopLengthSamples)
{
    if (! buildPlain (buffer))
        return false;
    buildLooped (buffer, loop, loopStartIndex, loopLengthSamples);
    return built;
}

bool BandLimitedSample::buildPlain (const juce::AudioBuffer<float>& buffer)
{
    *this = {};
    const int channels = buffer.getNumChannels(), length = buffer.getNumSamples();
    if (channels == 0 || length == 0)
        return false;

    SincKernels::get(); // built here, on the loading thread, never first on the audio thread

    const bool stereo = channels > 1;
    rebind (buffer);
    plain[1].length = length;

    // The channels side by side. Short of memory nothing is kept, and the voices read linearly.
    const bool made = succeeds ([this, stereo] { allocateCopies (plain, stereo ? 2 : 1); })
                      && runSideBySide ([this] { fillCopies (plain, 0); },
                                        [this, stereo]
                                        {
                                            if (stereo)
                                                fillCopies (plain, 1);
                                        });
    if (! made)
    {
        *this = {};
        return false;
    }

    plainBuilt = true;
    return true;
}

void BandLimitedSample::buildLooped (const juce::AudioBuffer<float>& buffer,
                                     const juce::AudioBuffer<float>& loop,
                                     int loopStartIndex,
                                     int loopLengthSamples)
{
    looped = {};
    hasLoop = false;
    loopedOrigin = 0;
    loopStart = loopLength = loopEnd = 0.0;
    if (! plainBuilt)
        return;

    const int length = buffer.getNumSamples();
    const bool loopUsable = loopLengthSamples > 0 && loop.getNumSamples() > loopLengthSamples
                            && loop.getNumChannels() > 0 && loopStartIndex >= 0 && loopStartIndex < length;
    if (loopUsable)
    {
        constexpr int leadIn = 2 * loopWrapMargin + coarsest;
        loopedOrigin = juce::jmax (0, loopStartIndex - leadIn) / coarsest * coarsest;
        const int end = loopStartIndex + loopLengthSamples + 2 * loopWrapMargin + coarsest;

        // The lead-in as the sample has it, then the loop over and over.
        const bool loopStereo = buffer.getNumChannels() > 1 && loop.getNumChannels() > 1;
        const int channels = loopStereo ? 2 : 1;
        const auto unroll = [&]
        {
            allocateLevel (looped[1], channels, end - loopedOrigin);
            for (int c = 0; c < channels; ++c)
            {
                float* out = looped[1].data.getWritePointer (c);
                const float* source = buffer.getReadPointer (c);
                const float* cycle = loop.getReadPointer (c);
                for (int t = loopedOrigin; t < end; ++t)
                    out[t - loopedOrigin] =
                        t < loopStartIndex ? source[t] : cycle[(t - loopStartIndex) % loopLengthSamples];
            }
            allocateCopies (looped, channels);
        };
        const bool made = succeeds (unroll)
                          && runSideBySide ([this] { fillCopies (looped, 0); },
                                            [this, loopStereo]
                                            {
                                                if (loopStereo)
                                                    fillCopies (looped, 1);
                                            });
        if (! made)
        {
            *this = {}; // short of memory: nothing is kept, and the voices read linearly
            return;
        }

        loopStart = loopStartIndex;
        loopLength = loopLengthSamples;
        loopEnd = loopStart + loopLength;
        hasLoop = true;
    }

    built = true;
}

void BandLimitedSample::rebind (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() == 0)
        return;
    auto& own = plain[1];
    own.left = buffer.getReadPointer (0);
    own.right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);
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
    if (! (step > 1.0))
    {
        // Nothing lands above half the output rate: one read an output sample of the doubled copy.
        setup.level = 0;
        setup.inverseScale = 2.0;
        setup.kernel = &kernels.doubled;
        setup.readsPerSample = 1;
        // The doubled copy reaches halfBandPairs source samples on either side of a sample.
        setup.loopFrom = loopStart - (double) (halfBandPairs + SincKernels::maximumHalfTaps + 2);
        return setup;
    }

    setup.readsPerSample = 2;
    if (step < SincKernels::ownHighest)
    {
        setup.level = 1;
        setup.inverseScale = 1.0;
        setup.kernel = &kernels.forOwn (step);
        setup.loopFrom = loopStart - (double) (SincKernels::maximumHalfTaps + 2);
        return setup;
    }

    int exponent = 0;
    std::frexp (step / SincKernels::octaveLowest, &exponent); // step / octaveLowest in [2^(exponent - 1), 2^exponent)
    const int octave = juce::jlimit (1, levels - 2, exponent - 1);
    setup.level = 1 + octave;
    setup.inverseScale = std::ldexp (1.0, -octave);
    setup.kernel = &kernels.forOctave (step * setup.inverseScale);
    setup.loopFrom =
        loopStart - (double) ((SincKernels::maximumHalfTaps + 2) * (1 << octave) + halfBandReach * ((1 << octave) - 1));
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

int BandLimitedSample::readRun (const Setup& setup, double& position, const Run& run) const noexcept
{
    return runBody<false> (*this, setup, position, run);
}

int BandLimitedSample::readRunWide (const Setup& setup, double& position, const Run& run) const noexcept
{
    return dsp::withWideLanes (
        true,
        [] (auto wideBuild, const BandLimitedSample* sample, const Setup* chosen, double* at, const Run* reads)
            KETTLEWAX_LANES_BODY { return runBody<decltype (wideBuild)::value> (*sample, *chosen, *at, *reads); },
        this,
        &setup,
        &position,
        &run);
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
    __attribute__ ((always_inline)) inline void decimateBus (const float* taps,
                                                             const float* left,
                                                             const float* right,
                                                             float* outLeft,
                                                             float* outRight,
                                                             int frames) noexcept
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
