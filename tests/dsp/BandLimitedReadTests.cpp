#include "dsp/BandLimitedRead.h"
#include "dsp/WideLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr int analysisLength = 8192;

/** A plain radix-2 transform, enough for one look at a spectrum. */
void transform (std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const std::complex<double> turn = std::polar (1.0, -2.0 * pi / (double) length);
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w (1.0);
            for (size_t k = 0; k < length / 2; ++k, w *= turn)
            {
                const auto a = x[start + k], b = x[start + k + length / 2] * w;
                x[start + k] = a + b;
                x[start + k + length / 2] = a - b;
            }
        }
    }
}

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 80; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

/** What a windowed look at a signal finds about one expected tone: its level (dB re full
    scale) and the largest other component (dB re the tone, or re full scale when the tone
    is meant to be gone). A Kaiser window with beta 20 keeps its side lobes far below -90 dB. */
struct Spectrum
{
    double toneDb = 0.0, largestOtherDb = -400.0, largestDb = -400.0;
};

Spectrum analyse (const std::vector<float>& signal, double toneCycles)
{
    constexpr double beta = 20.0;
    constexpr int guardBins = 12; // the window's main lobe and then some
    std::vector<double> window (analysisLength);
    double windowSum = 0.0;
    for (int i = 0; i < analysisLength; ++i)
    {
        const double x = 2.0 * i / (analysisLength - 1) - 1.0;
        window[(size_t) i] = besselI0 (beta * std::sqrt (1.0 - x * x)) / besselI0 (beta);
        windowSum += window[(size_t) i];
    }

    // The tone's own amplitude, at exactly its frequency.
    std::complex<double> at {};
    for (int i = 0; i < analysisLength; ++i)
        at += window[(size_t) i] * (double) signal[(size_t) i] * std::polar (1.0, -2.0 * pi * toneCycles * i);

    std::vector<std::complex<double>> bins (analysisLength);
    for (int i = 0; i < analysisLength; ++i)
        bins[(size_t) i] = window[(size_t) i] * (double) signal[(size_t) i];
    transform (bins);

    Spectrum result;
    const double fullScale = windowSum / 2.0;
    result.toneDb = 20.0 * std::log10 (std::abs (at) / fullScale + 1.0e-30);
    const double toneBin = toneCycles * analysisLength;
    double largestOther = 0.0, largest = 0.0;
    for (int k = 1; k < analysisLength / 2; ++k)
    {
        const double magnitude = std::abs (bins[(size_t) k]);
        largest = std::max (largest, magnitude);
        if (std::abs ((double) k - toneBin) > guardBins)
            largestOther = std::max (largestOther, magnitude);
    }
    result.largestDb = 20.0 * std::log10 (largest / fullScale + 1.0e-30);
    result.largestOtherDb = 20.0 * std::log10 (largestOther / fullScale + 1.0e-30) - result.toneDb;
    return result;
}

/** What the voices do in the High quality, for one head at a steady step: one or two reads an
    output sample into the bus at twice the rate, brought down to the output rate, latency dropped.
    Counts the wraps of a looping head. */
std::vector<float> highRead (const dsp::BandLimitedSample& bands,
                             double step,
                             double start,
                             bool looping = false,
                             int frames = analysisLength,
                             int* wraps = nullptr)
{
    constexpr int latency = dsp::TwiceRateBus::latencyFrames;
    const int total = frames + latency;
    auto bus = std::make_unique<dsp::TwiceRateBus>();
    std::vector<float> left ((size_t) total, 0.0f), right ((size_t) total, 0.0f);
    const auto setup = bands.setupFor (step);
    double position = start;
    for (int done = 0; done < total;)
    {
        const int n = std::min (dsp::TwiceRateBus::maximumFrames, total - done);
        bus->clear (n);
        const int reads = setup.readsPerSample;
        for (int j = 0; j < reads * n; ++j)
        {
            if (looping && position >= bands.wrapAt())
            {
                position = bands.wrapped (position);
                if (wraps != nullptr)
                    ++*wraps;
            }
            float l = 0.0f, r = 0.0f;
            bands.read (setup, position, looping, l, r);
            const int at = reads == 2 ? j : 2 * j; // one read a sample goes to the even ones
            bus->left()[at] += l;
            bus->right()[at] += r;
            position += step / reads;
        }
        bus->addTo (&left[(size_t) done], &right[(size_t) done], n, true, false);
        done += n;
    }
    return { left.begin() + latency, left.end() };
}

/** The linear read, written out as the voices do it. */
std::vector<float> linearRead (const juce::AudioBuffer<float>& buffer, double step, double start)
{
    std::vector<float> out (analysisLength);
    const float* x = buffer.getReadPointer (0);
    double position = start;
    for (auto& value : out)
    {
        const auto j = (int) position;
        const auto f = (float) (position - j);
        value = (1.0f - f) * x[j] + f * x[j + 1];
        position += step;
    }
    return out;
}

juce::AudioBuffer<float> sineSample (double cyclesPerSample, int length)
{
    juce::AudioBuffer<float> buffer (1, length + 1);
    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, (float) std::sin (2.0 * pi * cyclesPerSample * i));
    buffer.setSample (0, length, 0.0f);
    return buffer;
}

struct Worst
{
    double spuriousDb = -400.0, removedDb = -400.0, passDeviationDb = 0.0;
    juce::String spuriousAt, removedAt, passAt;
};
} // namespace

// Tones across the sample's band, played from three octaves down to three up at the usual output
// rates: what passes is flat, what lands high enough is gone, and nothing else comes with it.
TEST (BandLimitedRead, SpectralTableMeetsTheBoundsAtEveryToneTranspositionAndRate)
{
    constexpr double sourceRate = 44100.0;
    const double tones[] { 0.0123, 0.0731, 0.1537, 0.2011, 0.2713, 0.3987 }; // cycles per source sample
    const int transpositions[] { -36, -29, -19, -12, -5, 0, 1, 3, 4, 7, 12, 16, 17, 24, 31, 36 };
    const double outputRates[] { 44100.0, 48000.0, 96000.0 };

    Worst high, linear;
    for (const double tone : tones)
    {
        const auto sample = sineSample (tone, 200000);
        dsp::BandLimitedSample bands;
        ASSERT_TRUE (bands.build (sample, {}, 0, 0));

        for (const int semitones : transpositions)
        {
            for (const double rate : outputRates)
            {
                const double step = std::exp2 (semitones / 12.0) * sourceRate / rate;
                const double landsAt = tone * step; // cycles per output sample
                const double passLimit = 0.4 * std::min (1.0, 1.0 / step); // 0.4 of the lower rate
                const juce::String where =
                    juce::String (tone) + " x " + juce::String (semitones) + " st at " + juce::String (rate);

                for (int quality = 0; quality < 2; ++quality)
                {
                    auto& worst = quality == 0 ? high : linear;
                    const auto out = quality == 0 ? highRead (bands, step, 1000.3) : linearRead (sample, step, 1000.3);
                    const auto spectrum = analyse (out, landsAt);

                    if (landsAt < 0.4)
                    {
                        if (spectrum.largestOtherDb > worst.spuriousDb)
                        {
                            worst.spuriousDb = spectrum.largestOtherDb;
                            worst.spuriousAt = where;
                        }
                        if (landsAt <= passLimit && std::abs (spectrum.toneDb) > std::abs (worst.passDeviationDb))
                        {
                            worst.passDeviationDb = spectrum.toneDb;
                            worst.passAt = where;
                        }
                    }
                    else if (landsAt > 0.5 && spectrum.largestDb > worst.removedDb)
                    {
                        worst.removedDb = spectrum.largestDb;
                        worst.removedAt = where;
                    }
                }
            }
        }
    }

    EXPECT_LE (high.spuriousDb, -90.0) << high.spuriousAt;
    EXPECT_LE (high.removedDb, -90.0) << high.removedAt;
    EXPECT_LE (std::abs (high.passDeviationDb), 0.1) << high.passAt;

    for (const auto* worst : { &high, &linear })
        std::printf (
            "[ figures  ] %s: largest spurious %.1f dB (%s), above Nyquist %.1f dB (%s), pass band %+.3f dB (%s)\n",
            worst == &high ? "high" : "linear",
            worst->spuriousDb,
            worst->spuriousAt.toRawUTF8(),
            worst->removedDb,
            worst->removedAt.toRawUTF8(),
            worst->passDeviationDb,
            worst->passAt.toRawUTF8());
}

// A loop of a whole number of cycles of a sine, played on through many wraps at steps that read
// the doubled copy, the sample itself and an octave copy: the sine stays, no click at the wraps.
TEST (BandLimitedRead, TheLoopWrapsSeamlessly)
{
    constexpr int lead = 3000, cycles = 37, loopLength = 1000;
    constexpr double cyclesPerSample = (double) cycles / loopLength;
    const auto sample = sineSample (cyclesPerSample, lead + loopLength + 500);
    juce::AudioBuffer<float> loop (1, loopLength + 1);
    for (int i = 0; i <= loopLength; ++i)
        loop.setSample (0, i, sample.getSample (0, lead + i % loopLength));

    dsp::BandLimitedSample bands;
    ASSERT_TRUE (bands.build (sample, loop, lead, loopLength));

    for (const double step : { 0.5, 0.731, 1.37, 3.3 })
    {
        int wraps = 0;
        const double start = 100.0;
        const auto out = highRead (bands, step, start, true, 40000, &wraps);
        double worst = 0.0;
        for (int i = 200; i < (int) out.size(); ++i)
        {
            // What the head should hear: the sine itself, whose band the read must pass.
            const double expected = std::sin (2.0 * pi * cyclesPerSample * (start + i * step));
            worst = std::max (worst, std::abs ((double) out[(size_t) i] - expected));
        }
        EXPECT_GT (wraps, 5) << step;
        EXPECT_LE (20.0 * std::log10 (worst), -80.0) << step;
    }
}

// Reads taken in runs, through the sample's start and end, the loop copy's takeover and a limit
// that cuts a run short, at steps for the sample itself and for its octave copies: the same
// floats as one read at a time, where the run may put four reads in one pass.
TEST (BandLimitedRead, ARunReadsTheSameFloatsAsOneReadAtATime)
{
    constexpr int length = 6000, loopStart = 2500, loopLength = 1700;
    juce::AudioBuffer<float> sample (2, length), loop (2, loopLength + 1);
    juce::Random random (23);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            sample.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i <= loopLength; ++i)
            loop.setSample (c, i, sample.getSample (c, loopStart + i % loopLength));

    dsp::BandLimitedSample bands;
    ASSERT_TRUE (bands.build (sample, loop, loopStart, loopLength));

    struct Case
    {
        double start, step, limit;
        bool looping;
    };
    const Case cases[] = {
        { -40.0, 0.37, (double) length + 40.0, false }, // the start, an upward step
        { 5800.0, 0.999, (double) length + 40.0, false }, // the end
        { 1.5, 1.0, 3000.0, false }, // a limit mid-run
        { 2000.0, 1.93, 1.0e9, true }, // the loop's copy takes over
        { 10.0, 7.7, 1.0e9, true },
        { 300.0, 40.3, 1.0e9, false }, // the coarsest copy, through to the end
    };

    for (const auto& c : cases)
        for (const bool wide : { false, true })
        {
            if (wide && ! dsp::processorHasAvx2())
                continue; // only the baseline read runs on this processor
            const auto setup = bands.setupFor (c.step);
            std::vector<float> left (300), right (300);
            double position = c.start;
            int done = 0;
            while (done < (int) left.size() && (done == 0 || position < c.limit))
            {
                const int most = juce::jmin (7, (int) left.size() - done); // runs of every length up to 7
                const dsp::BandLimitedSample::Run run {
                    c.step, c.limit, c.looping, most, &left[(size_t) done], &right[(size_t) done]
                };
                done += wide ? bands.readRunWide (setup, position, run) : bands.readRun (setup, position, run);
            }

            double one = c.start;
            int expected = 0;
            for (; expected < (int) left.size() && (expected == 0 || one < c.limit); ++expected, one += c.step)
            {
                float l = 0.0f, r = 0.0f;
                if (wide)
                    bands.readWide (setup, one, c.looping, l, r);
                else
                    bands.read (setup, one, c.looping, l, r);
                ASSERT_EQ (l, left[(size_t) expected]) << c.start << " " << c.step << " at " << expected;
                ASSERT_EQ (r, right[(size_t) expected]) << c.start << " " << c.step << " at " << expected;
            }
            EXPECT_EQ (expected, done) << c.start << " " << c.step;
            EXPECT_EQ (one, position) << c.start << " " << c.step;
        }
}
