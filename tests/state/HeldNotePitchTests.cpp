#include "state/SampleAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// A held note with the infinite loop on plays the sample up to its loop start and then the loop
// round and round (the voices read both at the same rate): the loop must sound at the pitch of
// what came before it, and wrap without a click. The pitches here are measured by a slow
// estimator of the test's own, independent of the analysis under test.

namespace
{
using Shape = std::function<double (double t)>; // the signal at time t in seconds

constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** A tone with harmonics 1/h up to the given count (and below 0.45 of the rate). */
Shape harmonicTone (double hz, double rate, int harmonics)
{
    const int count = std::max (1, std::min (harmonics, (int) (0.45 * rate / hz)));
    return [=] (double t)
    {
        double value = 0.0;
        for (int h = 1; h <= count; ++h)
            value += std::sin (twoPi * h * hz * t) / h;
        return 0.3 * value;
    };
}

double centsOff (double hz, double cents) { return hz * std::exp2 (cents / 1200.0); }

/** Eight partials, the higher ones dying away faster, like a struck or plucked string. */
Shape decayingPartials (double hz)
{
    return [=] (double t)
    {
        double value = 0.0;
        for (int h = 1; h <= 8; ++h)
            value += std::exp (-(0.3 + 0.4 * h) * t) * std::sin (twoPi * h * hz * t + 0.7 * h) / h;
        return 0.3 * value;
    };
}

constexpr double vibratoHz = 5.5;

/** Five harmonics under a vibrato of 15 cents either way. */
Shape vibrato (double hz)
{
    const double depth = std::exp2 (15.0 / 1200.0) - 1.0, rateHz = vibratoHz;
    return [=] (double t)
    {
        const double phase = twoPi * hz * (t - depth * std::cos (twoPi * rateHz * t) / (twoPi * rateHz));
        double value = 0.0;
        for (int h = 1; h <= 5; ++h)
            value += std::sin (h * phase) / h;
        return 0.25 * value;
    };
}

/** A note with a loud low component beneath it (1.5 times its level, unrelated to its pitch),
    which keeps the correlation above zero well past the note's period. */
Shape lowComponentUnder (double hz, double lowHz)
{
    return [=] (double t)
    {
        return 0.1
               * (std::sin (twoPi * hz * t) + 0.5 * std::sin (twoPi * 2.0 * hz * t + 0.4)
                  + 1.5 * std::sin (twoPi * lowHz * t));
    };
}

juce::AudioBuffer<float> makeSample (const Shape& shape, double rate, double seconds, int channels = 2)
{
    const int playable = (int) std::lround (seconds * rate);
    juce::AudioBuffer<float> buffer (channels, playable + 1);
    buffer.clear();
    for (int i = 0; i < playable; ++i)
    {
        const auto value = (float) shape (i / rate);
        for (int channel = 0; channel < channels; ++channel)
            buffer.setSample (channel, i, channel == 0 ? value : 0.8f * value);
    }
    return buffer;
}

std::vector<float> mono (const juce::AudioBuffer<float>& buffer, int begin, int end)
{
    std::vector<float> out ((size_t) std::max (0, end - begin), 0.0f);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = begin; i < end; ++i)
            out[(size_t) (i - begin)] += buffer.getSample (channel, i);
    return out;
}

double correlationAt (const std::vector<float>& x, size_t from, int lag, int span)
{
    double products = 0.0, a2 = 0.0, b2 = 0.0;
    for (int k = 0; k < span; ++k)
    {
        const double a = x[from + (size_t) k], b = x[from + (size_t) (k + lag)];
        products += a * b;
        a2 += a * a;
        b2 += b * b;
    }
    return products / std::sqrt (a2 * b2 + 1e-20);
}

/** The pitch of x[from, from + length) near nearHz: the correlation peak at 1, 2, 4 ... periods,
    each found within a quarter period of where the last one puts it and placed by a parabola. */
double pitchOf (const std::vector<float>& x, size_t from, int length, double rate, double nearHz)
{
    double period = rate / nearHz;
    for (int periods = 1; periods * period * 1.25 + 2 <= length / 2.0; periods *= 2)
    {
        const double expected = periods * period;
        const int low = std::max (2, (int) std::floor (expected - 0.25 * period));
        const int high = (int) std::ceil (expected + 0.25 * period);
        const int span = length - high - 2;
        std::vector<double> r ((size_t) (high - low + 3));
        for (int lag = low - 1; lag <= high + 1; ++lag)
            r[(size_t) (lag - low + 1)] = correlationAt (x, from, lag, span);
        int best = low;
        for (int lag = low + 1; lag <= high; ++lag)
            if (r[(size_t) (lag - low + 1)] > r[(size_t) (best - low + 1)])
                best = lag;
        const double p = r[(size_t) (best - low)], q = r[(size_t) (best - low + 1)], s = r[(size_t) (best - low + 2)];
        const double den = p - 2.0 * q + s;
        period = (best + (std::abs (den) > 1e-12 ? std::clamp (0.5 * (p - s) / den, -0.5, 0.5) : 0.0)) / periods;
    }
    return rate / period;
}

/** The mean pitch over windows of 40 ms (at least four periods) every half window. */
double meanPitch (const std::vector<float>& x, double rate, double nearHz)
{
    const auto window = (size_t) std::max (rate * 0.04, 4.0 * rate / nearHz);
    double sum = 0.0;
    int count = 0;
    for (size_t from = 0; from + window <= x.size(); from += window / 2, ++count)
        sum += pitchOf (x, from, (int) window, rate, nearHz);
    return count > 0 ? sum / count : 0.0;
}

double cents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }

struct HeldNote
{
    const char* name;
    double rate, hz;
    Shape shape;
};

void PrintTo (const HeldNote& note, std::ostream* stream);
void PrintTo (const HeldNote& note, std::ostream* stream) { *stream << note.name; }

class HeldNotePitch : public ::testing::TestWithParam<HeldNote>
{
};
} // namespace

TEST_P (HeldNotePitch, TheLoopKeepsThePitchOfWhatCameBeforeIt)
{
    const auto& note = GetParam();
    auto buffer = makeSample (note.shape, note.rate, 3.0);
    normaliseLoudness (buffer, note.rate);
    const float pitch = detectPitch (buffer, note.rate);
    ASSERT_NEAR (cents (pitch, note.hz), 0.0, 10.0) << "found " << pitch << " Hz";

    juce::AudioBuffer<float> loop;
    int loopStart = 0, loopLength = 0;
    buildSustainLoop (buffer, note.rate, pitch, loop, loopStart, loopLength);
    ASSERT_GT (loopLength, 0);

    // What a held note plays just before the loop, and the loop played round across its wrap.
    // The stretch before is four cycles of the vibrato long, so that its mean is the note's.
    const int before = (int) (note.rate * 4.0 / vibratoHz);
    ASSERT_GE (loopStart, before);
    const double attack = meanPitch (mono (buffer, loopStart - before, loopStart), note.rate, pitch);

    const auto once = mono (loop, 0, loopLength);
    std::vector<float> round;
    while ((int) round.size() < loopLength + before)
        round.insert (round.end(), once.begin(), once.end());
    round.resize ((size_t) (loopLength + before));
    const double held = meanPitch (round, note.rate, pitch);

    EXPECT_NEAR (cents (held, attack), 0.0, 3.0) << "attack " << attack << " Hz, loop " << held << " Hz";
    // What the command-line tool reports for the loop; its estimator is a quicker one, which a
    // loud low component pulls a few cents.
    EXPECT_NEAR (cents (loopPitch (loop, loopLength, note.rate, pitch), held), 0.0, 10.0)
        << "the loop's reported pitch";

    // No click at the wrap: the step from the loop's end to its start is an ordinary one.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        float largestStep = 0.0f;
        for (int i = 1; i < buffer.getNumSamples() - 1; ++i)
            largestStep =
                std::max (largestStep, std::abs (buffer.getSample (channel, i) - buffer.getSample (channel, i - 1)));
        EXPECT_LE (std::abs (loop.getSample (channel, loopLength - 1) - loop.getSample (channel, 0)),
                   1.5f * largestStep)
            << "channel " << channel;
        EXPECT_EQ (loop.getSample (channel, loopLength), loop.getSample (channel, 0)) << "guard sample";
    }
}

// Clean tones across the range and the rates (none of them tuned to A = 440 Hz on purpose:
// 100, 226, 450, 903 and 1900 Hz each lie between semitones), then sounds like instruments.
INSTANTIATE_TEST_SUITE_P (
    Tones,
    HeldNotePitch,
    ::testing::Values (HeldNote { "sine100", 44100.0, 100.0, harmonicTone (100.0, 44100.0, 1) },
                       HeldNote { "sine226", 44100.0, 226.0, harmonicTone (226.0, 44100.0, 1) },
                       HeldNote { "saw450", 44100.0, 450.0, harmonicTone (450.0, 44100.0, 20) },
                       HeldNote { "sine903", 44100.0, 903.0, harmonicTone (903.0, 44100.0, 1) },
                       HeldNote { "saw1900", 44100.0, 1900.0, harmonicTone (1900.0, 44100.0, 20) },
                       HeldNote { "sineC8At48k", 48000.0, 4186.01, harmonicTone (4186.01, 48000.0, 1) },
                       HeldNote { "sawDetunedB0At22k",
                                  22050.0,
                                  centsOff (30.87, -45.0),
                                  harmonicTone (centsOff (30.87, -45.0), 22050.0, 20) },
                       HeldNote { "sineDetunedB7At22k",
                                  22050.0,
                                  centsOff (3951.07, 45.0),
                                  harmonicTone (centsOff (3951.07, 45.0), 22050.0, 1) },
                       HeldNote { "saw2637At96k", 96000.0, 2637.02, harmonicTone (2637.02, 96000.0, 20) },
                       HeldNote { "sineDetunedA5At192k",
                                  192000.0,
                                  centsOff (880.0, 45.0),
                                  harmonicTone (centsOff (880.0, 45.0), 192000.0, 1) }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

INSTANTIATE_TEST_SUITE_P (
    InstrumentLike,
    HeldNotePitch,
    ::testing::Values (HeldNote { "decayingPartials", 44100.0, 196.0, decayingPartials (196.0) },
                       HeldNote { "vibrato", 48000.0, 452.0, vibrato (452.0) },
                       HeldNote { "lowComponentUnderE5", 44100.0, 659.26, lowComponentUnder (659.26, 40.0) }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
