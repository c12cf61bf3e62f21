/*
 * Runs the analysis of a loaded sample (loudness gain, pitch, sustain loop and start offset) on
 * synthesised signals whose right answers follow from their formulas. A generator gives the value
 * for a channel and index, makeSample renders it into a buffer, and the tests either pass that
 * through analyse, which chains the steps, or call one step by itself. The order in analyse
 * matters: the gain is applied first, and the detected pitch feeds the loop builder. Tolerances
 * are in cents or samples where a value is measured, and exact where a step must leave data alone
 * or must not read it. The tests share no state, so they can run in any order.
 */
#include "state/SampleAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Generator = std::function<float (int channel, int index)>;

/** A buffer shaped like the loader's: the playable samples plus one trailing zero. */
juce::AudioBuffer<float> makeSample (int channels, int playable, const Generator& generate)
{
    // With playable at 0 this still makes one sample, the trailing zero alone, which the
    // singleSample case relies on.
    juce::AudioBuffer<float> buffer (channels, playable + 1);
    // AudioBuffer does not zero its memory when constructed, and the loop below stops short of the
    // last index, so this is what makes the trailing sample zero.
    buffer.clear();
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < playable; ++i)
            buffer.setSample (channel, i, generate (channel, i));
    return buffer;
}

// Rounds to the nearest sample, so floating-point error just below a whole number costs nothing:
// 0.04 s at 44.1 kHz is 1764 samples.
int samplesFor (double seconds, double rate) { return (int) std::lround (seconds * rate); }

// The channel is ignored, so all channels of a buffer made from this are identical. The phase
// comes from the index each time, not from a running sum, so no error builds up over a long
// sample.
Generator sine (double hz, double rate, float amplitude = 0.5f)
{
    return [=] (int, int i)
    { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate); };
}

/** A held tone with a few harmonics, a little different on each channel. */
Generator sustainedTone (double hz, double rate)
{
    // Captured by value, since the generator is called after this function has returned.
    return [=] (int channel, int i)
    {
        const double phase = juce::MathConstants<double>::twoPi * hz * i / rate;
        // The partials are whole multiples of hz, so the waveform still repeats at exactly hz. The
        // channels differ in level but not in shape, so they and their mix cross zero at the same
        // places.
        const double tone = std::sin (phase) + 0.4 * std::sin (2.0 * phase + 0.3) + 0.2 * std::sin (3.0 * phase + 1.1);
        return (float) ((channel == 0 ? 0.3 : 0.2) * tone);
    };
}

Generator noise (float amplitude, int seed)
{
    return [amplitude, seed] (int channel, int i)
    {
        // A fresh generator is seeded for each sample, so a value depends on seed, channel and
        // index, not on the order of calls. The channel offset means that channel 1 at index i
        // equals channel 0 at index i + 7919.
        juce::Random random ((juce::int64) seed * 1000003 + channel * 7919 + i);
        return amplitude * (random.nextFloat() * 2.0f - 1.0f);
    };
}

// A plain sum, not an average: callers look at its sign alone, to find zero crossings. The index
// must lie within the buffer.
float monoMix (const juce::AudioBuffer<float>& buffer, int i)
{
    float sum = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        sum += buffer.getSample (channel, i);
    return sum;
}

// An octave too high reads +1200. A pitch of 0, meaning none was found, gives minus infinity, so
// the EXPECT_NEAR checks fail on it as they should.
double cents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }

// Compares sample by sample with no tolerance, so even a gain very close to 1 would show. The
// shapes are compared first, which keeps the indices below valid for both buffers; two buffers
// without channels but of equal length count as the same.
bool sameContent (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (channel, i) != b.getSample (channel, i))
                return false;
    return true;
}

// The integers start at -1, a value no test expects, so a step that returned without writing its
// outputs would be caught by the checks for 0.
struct Analysis
{
    juce::AudioBuffer<float> normalised, loop;
    float pitch = 0.0f;
    int loopStart = -1, loopLength = -1, startOffset = -1;
};

/** The four steps in the loader's order. */
Analysis analyse (const juce::AudioBuffer<float>& input, double rate)
{
    Analysis result;
    // normaliseLoudness works in place, so it is given a copy and the caller can still compare the
    // result with its input.
    result.normalised.makeCopyOf (input);
    normaliseLoudness (result.normalised, rate);
    result.pitch = detectPitch (result.normalised, rate);
    // Needs the pitch from the line above. In the neutral cases that pitch is 0, and the builder
    // must then report a start and length of 0.
    buildSustainLoop (result.normalised, rate, result.pitch, result.loop, result.loopStart, result.loopLength);
    result.startOffset = findStartOffset (result.normalised, rate);
    return result;
}
} // namespace

//==============================================================================
struct NeutralCase
{
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // characters GoogleTest accepts there.
    const char* name;
    // Must match the rate used inside make, since the buffer itself carries none.
    double rate;
    std::function<juce::AudioBuffer<float>()> make;
};

class SampleAnalysisNeutral : public ::testing::TestWithParam<NeutralCase>
{
};

// Input with nothing to analyse must pass through unchanged: a gain of exactly 1, no pitch, no
// loop and a start at the first sample.
TEST_P (SampleAnalysisNeutral, LeavesEveryStepAtItsDefault)
{
    const auto input = GetParam().make();
    const auto result = analyse (input, GetParam().rate);

    EXPECT_TRUE (sameContent (result.normalised, input)) << "gain changed";
    EXPECT_EQ (result.pitch, 0.0f);
    EXPECT_EQ (result.loopStart, 0);
    EXPECT_EQ (result.loopLength, 0);
    // The loop buffer starts out empty, so 0 channels shows that the builder did not allocate it.
    EXPECT_EQ (result.loop.getNumChannels(), 0);
    EXPECT_EQ (result.startOffset, 0);
}

// The 40 ms case is a clear tone at amplitude 0.5, so there it is the shortness, not a lack of
// signal, that must hold every step at its default. The other three have no signal, no playable
// samples or no channels.
INSTANTIATE_TEST_SUITE_P (
    EdgeCases,
    SampleAnalysisNeutral,
    ::testing::Values (
        NeutralCase { "silence", 48000.0, [] { return makeSample (2, 96000, [] (int, int) { return 0.0f; }); } },
        NeutralCase { "fortyMillisecondsAt44k",
                      44100.0,
                      [] { return makeSample (1, samplesFor (0.04, 44100.0), sine (440.0, 44100.0)); } },
        NeutralCase { "singleSample", 48000.0, [] { return makeSample (1, 0, [] (int, int) { return 0.0f; }); } },
        NeutralCase { "noChannels", 48000.0, [] { return juce::AudioBuffer<float> (0, 1000); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
class SampleAnalysisPureSine : public ::testing::TestWithParam<double>
{
};

// The strongest correlation of a pure tone can lie many periods out (eleven for 440 Hz at
// 48 kHz); the octave correction must still come back to the fundamental.
TEST_P (SampleAnalysisPureSine, DetectsTheFundamental)
{
    const double hz = GetParam();
    const auto buffer = makeSample (1, samplesFor (1.5, 48000.0), sine (hz, 48000.0));

    const float pitch = detectPitch (buffer, 48000.0);

    // Five cents is finer than whole-sample lags allow. At 1000 Hz the period is 48 samples, and a
    // lag of 49 would read 979.6 Hz, about 36 cents flat.
    EXPECT_NEAR (cents (pitch, hz), 0.0, 5.0) << "found " << pitch << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Sines, SampleAnalysisPureSine, ::testing::Values (55.0, 261.63, 440.0, 1000.0));

//==============================================================================
struct HighSineCase
{
    double rate, hz;
};

class SampleAnalysisHighSine : public ::testing::TestWithParam<HighSineCase>
{
};

// For high notes the shortest lag searched lies inside the correlation's lobe around lag 0; the
// period must still be found, not the lobe's second zero crossing.
TEST_P (SampleAnalysisHighSine, DetectsTheFundamentalUpTo2kHz)
{
    const auto [rate, hz] = GetParam();
    const auto buffer = makeSample (1, samplesFor (1.5, rate), sine (hz, rate));

    const float pitch = detectPitch (buffer, rate);

    // Wider than for the lower sines because a period here spans few samples. For 1975 Hz at 44.1
    // kHz it is 22.33, and a whole lag of 22 would read 2004.5 Hz, 25.7 cents sharp and just
    // outside the limit.
    EXPECT_NEAR (cents (pitch, hz), 0.0, 25.0) << "found " << pitch << " Hz at " << rate;
}

INSTANTIATE_TEST_SUITE_P (
    Sines,
    SampleAnalysisHighSine,
    ::testing::Values (HighSineCase { 44100.0, 1500.0 },
                       HighSineCase { 44100.0, 1760.0 },
                       HighSineCase { 44100.0, 1975.0 },
                       HighSineCase { 48000.0, 1500.0 },
                       HighSineCase { 48000.0, 1760.0 },
                       HighSineCase { 48000.0, 1975.0 },
                       HighSineCase { 96000.0, 1500.0 },
                       HighSineCase { 96000.0, 1760.0 },
                       HighSineCase { 96000.0, 1975.0 },
                       // Lower tones, whose lobe ends past the shortest lag, at the other rates too.
                       HighSineCase { 44100.0, 440.0 },
                       HighSineCase { 96000.0, 261.63 },
                       HighSineCase { 96000.0, 1000.0 }));

//==============================================================================
struct CleanTone
{
    std::string name;
    double rate, hz;
    bool saw;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CleanTone. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo (const CleanTone& tone, std::ostream* stream);
void PrintTo (const CleanTone& tone, std::ostream* stream) { *stream << tone.name; }

namespace
{
/** Sines and band-limited saws from 30 Hz to 4.2 kHz, on semitones and 45 cents either side of
    them, at every common rate. */
std::vector<CleanTone> cleanTones()
{
    // The factor exp2 (c / 1200) shifts a pitch by c cents: 110 Hz raised by 45 cents is about
    // 112.9 Hz.
    const struct
    {
        const char* name;
        double hz;
    } pitches[] = { { "30Hz", 30.0 },
                    { "B0minus45c", 30.868 * std::exp2 (-45.0 / 1200.0) },
                    { "A2plus45c", 110.0 * std::exp2 (45.0 / 1200.0) },
                    { "C4", 261.626 },
                    { "E6minus45c", 1318.51 * std::exp2 (-45.0 / 1200.0) },
                    { "G7", 3135.96 },
                    { "B7plus45c", 3951.07 * std::exp2 (45.0 / 1200.0) },
                    { "4200Hz", 4200.0 } };

    std::vector<CleanTone> tones;
    // Five rates, eight pitches and two waveforms make 80 tones. Waveform, pitch and rate all go
    // into the name, as in sineC4At48000, which keeps the names unique.
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& pitch : pitches)
            for (const bool saw : { false, true })
                tones.push_back ({ std::string (saw ? "saw" : "sine") + pitch.name + "At" + std::to_string ((int) rate),
                                   rate,
                                   pitch.hz,
                                   saw });
    return tones;
}
} // namespace

class SampleAnalysisCleanTone : public ::testing::TestWithParam<CleanTone>
{
};

// The detector's window is 16384 samples whatever the rate, so 40000 samples give it all it reads.
TEST_P (SampleAnalysisCleanTone, ReadsWithinTenCents)
{
    const auto& tone = GetParam();
    // Keeps the highest partial at or below 0.45 of the rate, under Nyquist, so that nothing
    // aliases into the saw. 4200 Hz at 22.05 kHz gives 2.36, so 2 partials; 30 Hz at 192 kHz would
    // give 2880 and is capped at 20.
    const int harmonics = tone.saw ? juce::jmin (20, (int) (0.45 * tone.rate / tone.hz)) : 1;
    const auto buffer =
        makeSample (1,
                    40000,
                    [&] (int, int i)
                    {
                        double value = 0.0;
                        // Partials at level 1 / h build a band-limited saw; with a single one this
                        // is the plain sine.
                        for (int h = 1; h <= harmonics; ++h)
                            value += std::sin (juce::MathConstants<double>::twoPi * h * tone.hz * i / tone.rate) / h;
                        return (float) (0.3 * value);
                    });

    const float pitch = detectPitch (buffer, tone.rate);

    EXPECT_NEAR (cents (pitch, tone.hz), 0.0, 10.0) << "found " << pitch << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Range,
                          SampleAnalysisCleanTone,
                          ::testing::ValuesIn (cleanTones()),
                          [] (const auto& testInfo) { return testInfo.param.name; });

//==============================================================================
struct OctaveCase
{
    // The level of the 200 Hz part relative to the 400 Hz part, the a in the formula below.
    float subharmonicLevel;
    double expectedHz;
};

class SampleAnalysisOctave : public ::testing::TestWithParam<OctaveCase>
{
};

// 400 Hz with a subharmonic at 200 Hz: the full period is 240 samples; its half correlates
// by (1 - a^2) / (1 + a^2), which decides whether the correction moves up an octave.
TEST_P (SampleAnalysisOctave, MovesUpOnlyWhenTheShorterLagCorrelatesStrongly)
{
    const float level = GetParam().subharmonicLevel;
    const auto buffer =
        makeSample (1,
                    48000,
                    [level] (int, int i)
                    {
                        const double t = i / 48000.0;
                        // Shifted by 120 samples, the 400 Hz part repeats while the 200 Hz part
                        // changes sign. That sign change is what lowers the half-period
                        // correlation as the level rises.
                        return (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * 400.0 * t)
                                        + 0.4 * level * std::sin (juce::MathConstants<double>::twoPi * 200.0 * t));
                    });

    EXPECT_NEAR (cents (detectPitch (buffer, 48000.0), GetParam().expectedHz), 0.0, 5.0);
}

INSTANTIATE_TEST_SUITE_P (Subharmonics,
                          SampleAnalysisOctave,
                          ::testing::Values (OctaveCase { 0.2f, 400.0 }, // half-period correlation 0.92 > 0.88
                                             OctaveCase { 0.5f, 200.0 })); // 0.6: stays at the full period

//==============================================================================
class SampleAnalysisSustainLoop : public ::testing::TestWithParam<double>
{
};

TEST_P (SampleAnalysisSustainLoop, StartsOnARisingZeroCrossingAndWrapsContinuously)
{
    const double rate = 48000.0, hz = GetParam();
    const auto result = analyse (makeSample (2, samplesFor (3.0, rate), sustainedTone (hz, rate)), rate);
    const auto& buffer = result.normalised;
    // Leaves out the trailing zero, which is no part of the sound.
    const int playable = buffer.getNumSamples() - 1;

    ASSERT_GT (result.pitch, 0.0f);
    ASSERT_GT (result.loopLength, 0);

    const int s = result.loopStart;
    // The loop is looked for from 40 % of the playable length: 57600 of 144000 samples here. The
    // mix has a rising crossing in each period, so at 220 Hz (218.2 samples) the start must lie no
    // later than 57819.
    const int earliest = (int) (playable * 0.4);
    EXPECT_GT (s, earliest);
    EXPECT_LE (s, earliest + (int) (rate / hz) + 1);
    EXPECT_LE (monoMix (buffer, s - 1), 0.0f);
    EXPECT_GT (monoMix (buffer, s), 0.0f);

    // A whole number of the tone's own periods (to a sample or two: the loop's pitch is
    // measured, not given), whether or not the tone lies on a semitone.
    const double period = rate / hz;
    const auto periods = (int) std::lround (result.loopLength / period);
    // Rounding to the nearest count allows an error of up to half a period, 109 samples at 220 Hz,
    // so a limit of 2 still rejects a loop that is not a whole number of periods.
    EXPECT_NEAR (result.loopLength, periods * period, 2.0);

    ASSERT_EQ (result.loop.getNumChannels(), 2);
    // The extra sample at the end repeats the first, as checked below, so a read between the
    // loop's last sample and its first finds both neighbours side by side.
    ASSERT_EQ (result.loop.getNumSamples(), result.loopLength + 1);

    // The steepest step of the tone itself is the yardstick for the wrap. It is taken from channel
    // 0, the louder one, and stops before the trailing zero, whose jump could inflate it.
    float largestStep = 0.0f;
    for (int i = 1; i < playable; ++i)
        largestStep = juce::jmax (largestStep, std::abs (buffer.getSample (0, i) - buffer.getSample (0, i - 1)));

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ (result.loop.getSample (channel, 0), buffer.getSample (channel, s));
        EXPECT_EQ (result.loop.getSample (channel, result.loopLength), result.loop.getSample (channel, 0));
        // The step heard on wrapping goes from the last sample of the loop proper, at loopLength -
        // 1, back to the first. The repeated sample at loopLength would give 0 and prove nothing.
        const float wrapStep =
            std::abs (result.loop.getSample (channel, result.loopLength - 1) - result.loop.getSample (channel, 0));
        EXPECT_LE (wrapStep, 1.5f * largestStep) << "channel " << channel;
    }
}

// 220 Hz lies on a semitone, 225 Hz and 98 Hz do not: all keep their own pitch.
INSTANTIATE_TEST_SUITE_P (Tones, SampleAnalysisSustainLoop, ::testing::Values (220.0, 225.0, 98.0));

// Without a loop the start and length are set to 0 but the buffer keeps whatever it held, so a
// caller must judge by the length, not by the buffer's contents.
TEST (SampleAnalysis, EarlyExitLeavesTheLoopBufferAlone)
{
    // Three channels of ten samples, unlike the two-channel input, so that any resizing would show
    // as well as any overwriting.
    juce::AudioBuffer<float> loop (3, 10);
    for (int channel = 0; channel < 3; ++channel)
        juce::FloatVectorOperations::fill (loop.getWritePointer (channel), 7.0f, 10);
    int start = 5, length = 5;

    buildSustainLoop (makeSample (2, 96000, [] (int, int) { return 0.0f; }), 48000.0, 0.0f, loop, start, length);

    EXPECT_EQ (start, 0);
    EXPECT_EQ (length, 0);
    ASSERT_EQ (loop.getNumChannels(), 3);
    ASSERT_EQ (loop.getNumSamples(), 10);
    EXPECT_EQ (loop.getSample (2, 9), 7.0f);
}

//==============================================================================
TEST (SampleAnalysis, ALoudClickInQuietMaterialEndsAtMinusSixDecibelsPeak)
{
    // The click dominates the RMS, yet that is still only about 0.004, far below the -14 dB target
    // of 0.2, so loudness alone would call for a large boost.
    auto buffer = makeSample (1, 48000, noise (0.001f, 1));
    buffer.setSample (0, 24000, 0.9f);

    normaliseLoudness (buffer, 48000.0);

    // The peak limit decides instead: the click goes from 0.9 to 0.501, so the gain is about 0.557
    // and the buffer is turned down.
    EXPECT_NEAR (buffer.getMagnitude (0, 0, 48000), std::pow (10.0f, -0.3f), 1e-6f);
}

TEST (SampleAnalysis, ASteadyToneEndsAtMinusFourteenDecibelsRms)
{
    // An amplitude of 0.05 has an RMS of 0.0354, so reaching 0.1995 takes a gain of about 5.64 and
    // puts the peak at 0.282, clear of the 0.501 limit.
    auto buffer = makeSample (2, 48000, sine (300.0, 48000.0, 0.05f));

    normaliseLoudness (buffer, 48000.0);

    // The sine's peak is sqrt 2 times its RMS, below the -6 dBFS peak limit.
    EXPECT_NEAR (buffer.getRMSLevel (0, 0, 48000), std::pow (10.0f, -0.7f), 1e-3f);
    // Both channels carry the same sine, so the second must show the same gain. At 160 samples per
    // period the sine's crest falls on a sample, so the magnitude is the true peak.
    EXPECT_NEAR (buffer.getMagnitude (1, 0, 48000), std::pow (10.0f, -0.7f) * std::sqrt (2.0f), 2e-3f);
    EXPECT_EQ (buffer.getSample (0, 48000), 0.0f);
}

//==============================================================================
struct OnsetCase
{
    double rate;
    int expectedOffset;
};

class SampleAnalysisOnset : public ::testing::TestWithParam<OnsetCase>
{
};

// The first channel stays silent throughout, so the search passes only if it looks at the other
// channel too.
TEST_P (SampleAnalysisOnset, StartsOneMillisecondBeforeTheAttack)
{
    const double rate = GetParam().rate;
    const int silence = samplesFor (0.02, rate);
    const auto buffer = makeSample (2,
                                    samplesFor (1.0, rate),
                                    [=] (int channel, int i)
                                    {
                                        if (i < silence || channel == 0)
                                            return 0.0f;
                                        const double t = (i - silence) / rate;
                                        // A cosine starts at its crest, so the first sample after
                                        // the silence is already at 0.8 and the attack falls on
                                        // one exact index.
                                        return (float) (0.8 * std::cos (juce::MathConstants<double>::twoPi * 330.0 * t)
                                                        * std::exp (-4.0 * t));
                                    });

    EXPECT_EQ (findStartOffset (buffer, rate), GetParam().expectedOffset);
}

// One millisecond is 48 samples at 48 kHz and 44 (from 44.1) at 44.1 kHz, which gives 912 and 838.
INSTANTIATE_TEST_SUITE_P (TwentyMillisecondsOfSilence,
                          SampleAnalysisOnset,
                          ::testing::Values (OnsetCase { 48000.0, 960 - 48 }, OnsetCase { 44100.0, 882 - 44 }));

TEST (SampleAnalysis, OnsetSearchIgnoresTheTrailingSample)
{
    auto buffer = makeSample (1, 1000, [] (int, int) { return 0.0f; });
    // Index 1000 is the trailing sample. If it counted, the search would find an attack there and
    // return 952 instead of 0, and the gain would no longer be 1.
    buffer.setSample (0, 1000, 1.0f);

    EXPECT_EQ (findStartOffset (buffer, 48000.0), 0);
    EXPECT_EQ (loudnessGain (buffer, 48000.0), 1.0f);
}

//==============================================================================
// Work stays bounded: the pitch detector reads one window of the mix and the loop builder only
// the region around its loop, so material elsewhere in a long sample cannot change them.
TEST (SampleAnalysis, PitchReadsOnlyItsWindowOfALongSample)
{
    const double rate = 48000.0;
    const int playable = samplesFor (60.0, rate);
    const auto clean = makeSample (1, playable, sustainedTone (146.83, rate));

    const int n = playable + 1;
    const int window = 16384;
    // Mirrors where the detector places its window: a quarter of the way in, or earlier if the
    // window would run past the end. Here that is 720000, 15 s in. If the detector's window moves
    // or grows, this copy must follow.
    const int start = juce::jmin (n / 4, n - window - 1);
    const auto noisy = makeSample (1,
                                   playable,
                                   [&] (int channel, int i) {
                                       return i >= start && i < start + window ? clean.getSample (channel, i)
                                                                               : noise (0.9f, 2) (channel, i);
                                   });

    const float pitch = detectPitch (clean, rate);
    EXPECT_NEAR (cents (pitch, 146.83), 0.0, 5.0);
    // Exact equality on purpose: the noise outside the window is louder than the tone, so a single
    // sample read from there could shift the result.
    EXPECT_EQ (detectPitch (noisy, rate), pitch);
}

TEST (SampleAnalysis, LoopReadsOnlyTheRegionAroundItself)
{
    const double rate = 48000.0;
    const int playable = samplesFor (20.0, rate);
    const auto clean = makeSample (2, playable, sustainedTone (196.0, rate));
    const auto disturbed = makeSample (2,
                                       playable,
                                       [&] (int channel, int i)
                                       {
                                           // The loop starts just after 40 % of 20 s, at 8 s, and
                                           // lasts at most 2 s, so the untouched stretch from 7.5
                                           // to 11 s leaves about half a second before it and a
                                           // second after.
                                           const bool farAway =
                                               i < samplesFor (7.5, rate) || i >= samplesFor (11.0, rate);
                                           return farAway ? noise (0.9f, 3) (channel, i) : clean.getSample (channel, i);
                                       });

    juce::AudioBuffer<float> cleanLoop, disturbedLoop;
    int cleanStart = 0, cleanLength = 0, disturbedStart = 0, disturbedLength = 0;
    // The pitch is passed in, not detected, so any difference between the two results comes from
    // the loop builder alone.
    buildSustainLoop (clean, rate, 196.0f, cleanLoop, cleanStart, cleanLength);
    buildSustainLoop (disturbed, rate, 196.0f, disturbedLoop, disturbedStart, disturbedLength);

    // Two runs that found no loop would also agree with each other, so a loop must exist before
    // the comparisons mean anything.
    ASSERT_GT (cleanLength, 0);
    EXPECT_LE (cleanLength, (int) (2.0 * rate));
    EXPECT_EQ (disturbedStart, cleanStart);
    EXPECT_EQ (disturbedLength, cleanLength);
    EXPECT_TRUE (sameContent (disturbedLoop, cleanLoop));
}
