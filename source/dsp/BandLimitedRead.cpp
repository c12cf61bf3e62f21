#include "BandLimitedRead.h"
#include "VectorMath.h"

#include <cmath>

namespace dsp
{
namespace
{
    // 96 dB designs, so that the phase interpolation and float rounding still leave 90.
    constexpr double kernelAttenuationDb = 96.0;
    constexpr double decimationAttenuationDb = 100.0;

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

    /** A kernel passing up to pass and stopping from stop (cycles per copy sample). */
    SincKernel designKernel (double pass, double stop)
    {
        const double width = stop - pass, cutoff = 0.5 * (pass + stop);
        const double order = (kernelAttenuationDb - 7.95) / (2.285 * juce::MathConstants<double>::twoPi * width);
        const int taps = ((int) std::ceil (order + 1.0) + 3) & ~3;
        const int half = taps / 2;
        jassert (half <= SincKernels::maximumHalfTaps);
        const double beta = kaiserBeta (kernelAttenuationDb);

        SincKernel kernel;
        kernel.taps = taps;
        const int rows = SincKernels::phases + 1;
        kernel.rows.assign ((size_t) (rows * taps), 0.0f);
        kernel.deltas.assign ((size_t) (rows * taps), 0.0f);

        // Row q: the fraction q / phases between source samples; tap m sits at m - half + 1 - fraction.
        for (int q = 0; q < rows; ++q)
        {
            const double fraction = (double) q / SincKernels::phases;
            for (int m = 0; m < taps; ++m)
            {
                const double u = (double) (m - half + 1) - fraction;
                kernel.rows[(size_t) (q * taps + m)] = (float) (2.0 * cutoff * sinc (2.0 * cutoff * u) * kaiser (u / half, beta));
            }
        }

        for (int q = 0; q + 1 < rows; ++q)
            for (int m = 0; m < taps; ++m)
                kernel.deltas[(size_t) (q * taps + m)] = kernel.rows[(size_t) ((q + 1) * taps + m)] - kernel.rows[(size_t) (q * taps + m)];

        return kernel;
    }

    /** The decimation low-pass, taps -decimationHalfTaps to decimationHalfTaps: it passes 0.2 and
        stops from 0.25 of the rate it filters at, so that nothing folded by dropping every other
        sample lands where the read's kernel still passes it. */
    std::vector<float> decimationTaps()
    {
        constexpr int half = BandLimitedSample::decimationHalfTaps;
        constexpr double pass = 0.2, stop = 0.25, cutoff = 0.5 * (pass + stop);
        const double beta = kaiserBeta (decimationAttenuationDb);
        std::vector<float> taps ((size_t) (2 * half + 1));
        for (int n = -half; n <= half; ++n)
            taps[(size_t) (n + half)] = (float) (2.0 * cutoff * sinc (2.0 * cutoff * n) * kaiser ((double) n / (half + 1), beta));
        return taps;
    }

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
        for (int n = -half; n <= half; ++n)
        {
            const float h = taps[(size_t) (n + half)];
            const bool isEven = (n & 1) == 0;
            const int m = isEven ? n / 2 : (n - 1) / 2;
            const float* from = (isEven ? even.data() - m : odd.data() - m - 1) + pad;
            for (int i = 0; i < outLength; ++i)
                y[(size_t) i] += h * from[i];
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

    /** Levels 1 on of chain, each from the one before. */
    void buildOctaves (std::array<BandLimitedLevel, BandLimitedSample::levels>& chain, bool stereo)
    {
        for (size_t k = 1; k < chain.size(); ++k)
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

    /** The kernel's sum over x around index j (zero outside [0, length)). */
    inline void convolve (const BandLimitedLevel& level, const SincKernel& kernel, double x, float& left, float& right) noexcept
    {
        const double whole = std::floor (x);
        const auto fraction = (float) ((x - whole) * SincKernels::phases);
        const int row = juce::jlimit (0, SincKernels::phases - 1, (int) fraction);
        const float a = fraction - (float) row;
        const int taps = kernel.taps;
        const float* coefficients = kernel.rows.data() + row * taps;
        const float* deltas = kernel.deltas.data() + row * taps;

        const double first = whole - (double) (taps / 2 - 1);
        if (first >= 0.0 && first + taps <= (double) level.length)
        {
            const auto start = (int) first;
            const float* l = level.left + start;
            const float* r = level.right + start;
            Float4 sumLeft {}, sumRight {};
            const Float4 along = broadcast (a);
            for (int m = 0; m < taps; m += 4)
            {
                const Float4 c = load4 (coefficients + m) + along * load4 (deltas + m);
                sumLeft += c * load4 (l + m);
                sumRight += c * load4 (r + m);
            }
            left += horizontalSum (sumLeft);
            right += horizontalSum (sumRight);
            return;
        }

        // Near either end: the samples outside are silence.
        float sumLeft = 0.0f, sumRight = 0.0f;
        for (int m = 0; m < taps; ++m)
        {
            const double index = first + m;
            if (index < 0.0 || index >= (double) level.length)
                continue;
            const float c = coefficients[m] + a * deltas[m];
            sumLeft += c * level.left[(int) index];
            sumRight += c * level.right[(int) index];
        }
        left += sumLeft;
        right += sumRight;
    }
} // namespace

//==============================================================================
SincKernels::SincKernels()
{
    unity = designKernel (0.4, 0.6);
    for (int t = 0; t < perOctave; ++t)
    {
        const double low = std::exp2 ((double) t / perOctave), high = std::exp2 ((double) (t + 1) / perOctave);
        octave[(size_t) t] = designKernel (0.4 / low, 0.6 / high);
    }
}

const SincKernels& SincKernels::get()
{
    static const SincKernels kernels;
    return kernels;
}

const SincKernel& SincKernels::forStep (double levelStep) const noexcept
{
    if (! (levelStep > 1.0))
        return unity;
    const int t = (int) std::ceil (std::log2 (levelStep) * perOctave) - 1;
    return octave[(size_t) juce::jlimit (0, perOctave - 1, t)];
}

//==============================================================================
bool BandLimitedSample::build (const juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& loop, int loopStartIndex, int loopLengthSamples)
{
    *this = {};
    const int channels = buffer.getNumChannels(), length = buffer.getNumSamples();
    if (channels == 0 || length == 0)
        return false;

    SincKernels::get(); // built here, on the loading thread, never first on the audio thread

    const bool stereo = channels > 1;
    auto& top = plain[0];
    top.left = buffer.getReadPointer (0);
    top.right = buffer.getReadPointer (stereo ? 1 : 0);
    top.length = length;
    buildOctaves (plain, stereo);

    const bool loopUsable = loopLengthSamples > 0 && loop.getNumSamples() > loopLengthSamples && loop.getNumChannels() > 0 && loopStartIndex >= 0 && loopStartIndex < length;
    if (loopUsable)
    {
        constexpr int coarsest = 1 << (levels - 1);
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
                out[(size_t) (t - loopedOrigin)] = t < loopStartIndex ? source[t] : cycle[(t - loopStartIndex) % loopLengthSamples];
        }
        fillLevel (looped[0], unrolled[0], loopStereo ? &unrolled[1] : nullptr);
        buildOctaves (looped, loopStereo);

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

void BandLimitedSample::read (double position, double step, bool looping, float& left, float& right) const noexcept
{
    int level = 0;
    double levelStep = step;
    if (step > 1.0)
    {
        int exponent = 0;
        const double mantissa = std::frexp (step, &exponent); // step = mantissa 2^exponent, mantissa in [0.5, 1)
        level = juce::jmin (levels - 1, mantissa == 0.5 ? exponent - 2 : exponent - 1);
        levelStep = std::ldexp (step, -level);
    }

    const auto& kernel = SincKernels::get().forStep (levelStep);

    // Before the loop's copy the lead-in reads the plain one, which agrees with it there.
    const double scale = std::ldexp (1.0, level);
    const double switchAt = loopStart - (double) ((SincKernels::maximumHalfTaps + 2) * (1 << level) + decimationHalfTaps * ((1 << level) - 1));
    if (looping && hasLoop && position >= switchAt)
        convolve (looped[(size_t) level], kernel, (position - (double) loopedOrigin) / scale, left, right);
    else
        convolve (plain[(size_t) level], kernel, position / scale, left, right);
}

size_t BandLimitedSample::extraBytes() const noexcept
{
    size_t bytes = 0;
    for (size_t k = 0; k < (size_t) levels; ++k)
    {
        if (k > 0)
            bytes += (size_t) plain[k].data.getNumChannels() * (size_t) plain[k].length * sizeof (float);
        bytes += (size_t) looped[k].data.getNumChannels() * (size_t) looped[k].length * sizeof (float);
    }
    return bytes;
}
} // namespace dsp
