/*
 * Holds four effect stages against scalar models of themselves. A Plain struct is prepared once
 * and then processes block after block, keeping its delay lines, filters, smoothers and phase
 * between calls as the stage must. expectSameFloats picks the loop kind, expectSameFloatsOnce
 * gives stage and model the same noise and settings, and firstDifference compares the bits. The
 * models' order of operations and their mix of float and double are part of what is tested:
 * regrouping a sum or moving a cast can change the last bit and fail a test.
 */
#include "dsp/DoublerFlanger.h"
#include "dsp/Saturator.h"
#include "dsp/StereoDelay.h"
#include "dsp/VectorMath.h"
#include "dsp/WideLanes.h"
#include "dsp/Wobble.h"

#include "ChainTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The doubler, the delay, the wobble and the saturation work in batches and lanes for speed.
// Each must give the very floats of the stage written out plainly, one sample after another,
// at every rate and block size, while the knobs move and at their extremes.
namespace
{
using dsp::LinearSmoothed;

// One lane of the stages' own approximation. std::tanh need not round to the same float, so the
// models must not use it.
float tanhLane (float x) { return dsp::fastTanh (dsp::broadcast (x))[0]; }

// A delay swept by a sine, with feedback through a one-pole lowpass and a tanh. Both channels
// share the delay time and the write position; each has its own line and filter state.
struct PlainDoubler
{
    double sampleRate = 48000.0;
    std::vector<float> lines[2];
    int lineSize = 0, writeIndex = 0;
    float tone[2] {};
    LinearSmoothed manual, width, regen, mix;
    // In turns, 0 up to 1, not radians.
    float phase = 0.0f;

    void prepare (double rate)
    {
        sampleRate = rate;
        // 90 ms leaves room above the longest delay, which is 10 + 50 = 60 ms in doubler mode.
        lineSize = 8 + (int) (0.09 * rate);
        for (auto& line : lines)
            line.assign ((size_t) lineSize, 0.0f);
        for (auto* s : { &manual, &width, &regen, &mix })
            s->reset (rate, 0.05);
        // These starting values count in the comparison: a stage starting elsewhere would ramp
        // differently in its first block.
        manual.setCurrentAndTargetValue (0.35f);
        width.setCurrentAndTargetValue (0.5f);
        regen.setCurrentAndTargetValue (0.4f);
        mix.setCurrentAndTargetValue (0.5f);
    }

    void process (juce::AudioBuffer<float>& work, int n, const DoublerFlanger::Settings& s)
    {
        dsp::setTarget (manual, s.manualPercent * 0.01f);
        dsp::setTarget (width, s.widthPercent * 0.01f);
        // Feedback stops at 0.95 even for a setting of 100 %, which keeps the loop gain under one.
        dsp::setTarget (regen, juce::jlimit (0.0f, 0.95f, s.regenPercent * 0.01f));
        dsp::setTarget (mix, s.mixPercent * 0.01f);

        // Rounded to float before it is added up, so the phase collects float rounding sample by
        // sample. PlainWobble rounds at another point.
        const auto increment = (float) (s.speedHz / sampleRate);
        // The delay covers 10 to 60 ms as a doubler and 0.3 to 8 ms as a flanger.
        const double baseMs = s.doublerMode ? 10.0 : 0.3, spanMs = s.doublerMode ? 50.0 : 7.7;
        const float oneMinusA = 1.0f - dsp::onePoleCoefficient (6000.0, sampleRate);

        for (int i = 0; i < n; ++i)
        {
            // The smoothers step once a frame, outside the channel loop; stepping them per channel
            // would halve the ramps and give the channels different values.
            const float m = manual.getNextValue(), w = width.getNextValue();
            const float g = regen.getNextValue(), x = mix.getNextValue();
            const float sine = std::sin (juce::MathConstants<float>::twoPi * phase);
            phase += increment;
            if (phase >= 1.0f)
                phase -= 1.0f;

            // With m 0.35, w 0.5 and the sine at 0 this is 0.35 * 0.75 + 0.5 * 0.5 / 2 = 0.3875.
            // In doubler mode that means 10 + 50 * 0.3875 = 29.375 ms, or 1410 samples at 48 kHz.
            const float position = juce::jlimit (0.0f, 1.0f, m * (1.0f - w / 2.0f) + w * (0.5f + 0.5f * sine) / 2.0f);
            const auto delay = (float) ((baseMs + spanMs * position) * 0.001 * sampleRate);

            for (int c = 0; c < 2; ++c)
            {
                // Read before the write below, so what comes back cannot hold this frame's input.
                const float r = dsp::readDelayLine (lines[c].data(), lineSize, writeIndex, delay);
                tone[c] = tone[c] + oneMinusA * (r - tone[c]);
                // Dividing by the same 1.2 keeps small signals at unity gain and limits loud ones
                // to about 0.83.
                const float y = tanhLane (1.2f * tone[c]) / 1.2f;
                const float v = work.getSample (c, i);
                // No guard here: a NaN at the input goes into the line, and from there into the
                // tone state.
                lines[c][(size_t) writeIndex] = y * g + v;
                work.setSample (c, i, (1.0f - x) * v + x * y);
            }

            if (++writeIndex >= lineSize)
                writeIndex = 0;
        }
    }
};

// A delay whose feedback is band-limited: a lowpass at 8000 Hz, less a second lowpass at 100 Hz.
// Only the feedback is filtered; the output takes the line's sample as it is read.
struct PlainDelay
{
    double sampleRate = 48000.0;
    std::vector<float> lines[2];
    int lineSize = 0, writeIndex = 0;
    float tone[2] {}, bass[2] {};
    LinearSmoothed time, feedback, mix;

    void prepare (double rate)
    {
        sampleRate = rate;
        // 2.2 s covers the longest delay, which process limits to 2000 ms.
        lineSize = (int) (2.2 * rate);
        for (auto& line : lines)
            line.assign ((size_t) lineSize, 0.0f);
        time.setCurrentAndTargetValue (350.0f);
        time.reset (rate, 0.08);
        feedback.reset (rate, 0.03);
        mix.reset (rate, 0.03);
        feedback.setCurrentAndTargetValue (0.4f);
        mix.setCurrentAndTargetValue (0.25f);
    }

    void process (juce::AudioBuffer<float>& work, int n, const StereoDelay::Settings& s)
    {
        dsp::setTarget (time, juce::jlimit (10.0f, 2000.0f, s.timeMs));
        // A setting of 120 % also ends up at 0.95.
        dsp::setTarget (feedback, juce::jlimit (0.0f, 0.95f, s.feedbackPercent * 0.01f));
        dsp::setTarget (mix, s.mixPercent * 0.01f);
        const float oneMinusA = 1.0f - dsp::onePoleCoefficient (8000.0, sampleRate);
        const float oneMinusB = 1.0f - dsp::onePoleCoefficient (100.0, sampleRate);

        for (int i = 0; i < n; ++i)
        {
            const float t = time.getNextValue(), g = feedback.getNextValue(), x = mix.getNextValue();
            // Milliseconds to samples in double, rounded to float at the end: 350 ms at 48 kHz is
            // 16800 samples.
            const auto d = (float) (t * 0.001 * sampleRate);

            for (int c = 0; c < 2; ++c)
            {
                const float r = dsp::readDelayLine (lines[c].data(), lineSize, writeIndex, d);
                const float v = work.getSample (c, i);
                tone[c] = tone[c] + oneMinusA * (r - tone[c]);
                // Follows the tone value just updated, not the one before, so these two lines
                // cannot change places.
                bass[c] = bass[c] + oneMinusB * (tone[c] - bass[c]);
                const float f = (tone[c] - bass[c]) * g + v;
                // NaN needs its own test because it fails the comparisons of a clamp and would
                // pass through. With the limit at 4 the line holds only finite samples, so a bad
                // input sample does not stay in the loop.
                lines[c][(size_t) writeIndex] = std::isnan (f) ? 0.0f : juce::jlimit (-4.0f, 4.0f, f);
                // The dry signal falls only to one half: at full mix the output is 0.5 * v + r.
                work.setSample (c, i, (1.0f - x / 2.0f) * v + x * r);
            }

            if (++writeIndex >= lineSize)
                writeIndex = 0;
        }
    }
};

// A vibrato: the output is purely the delayed signal, with no dry part. A note start fades the
// sweep out, holds it for the onset time and lets it grow back.
struct PlainWobble
{
    double sampleRate = 48000.0;
    std::vector<float> lines[2];
    int lineSize = 0, writeIndex = 0;
    LinearSmoothed rateHz, depth;
    // A negative delay means none has been set yet. The envelope starts at 1, so the sweep is at
    // full depth before any note.
    float phase = 0.0f, delay = -1.0f, envelope = 1.0f;
    float onsetMs = 0.0f; // a note start takes the onset delay of the block before
    int countdown = 0;

    void prepare (double rate)
    {
        sampleRate = rate;
        // At 100 % depth the delay reaches 3 + 2 * 16 = 35 ms, well within the line's 100 ms.
        lineSize = 8 + (int) (0.1 * rate);
        for (auto& line : lines)
            line.assign ((size_t) lineSize, 0.0f);
        rateHz.reset (rate, 0.05);
        depth.reset (rate, 0.05);
        rateHz.setCurrentAndTargetValue (2.0f);
        depth.setCurrentAndTargetValue (0.5f);
    }

    /** One block; a note starting at noteAt (if >= 0) restarts the onset countdown there. */
    void process (juce::AudioBuffer<float>& work, int n, const Wobble::Settings& s, int noteAt)
    {
        // Must come before onsetMs is overwritten below. Onsets under 5 ms count as none; 40 ms at
        // 48 kHz gives 1920 samples.
        const int restart = onsetMs < 5.0f ? 0 : (int) (onsetMs * 0.001f * (float) sampleRate);
        onsetMs = s.onsetDelayMs;
        dsp::setTarget (rateHz, s.rateHz);
        dsp::setTarget (depth, s.depthPercent * 0.01f);
        const auto step = [this] (double seconds) { return (float) dsp::smoothingCoefficient (seconds, sampleRate); };
        // Time constants of 3 ms for the delay, 200 ms for the envelope's rise and 25 ms for its
        // fall.
        const float kD = step (0.003), kUp = step (0.2), kDown = step (0.025);
        const auto baseDelay = (float) (0.003 * sampleRate);

        for (int i = 0; i < n; ++i)
        {
            // Set before the envelope moves, so the note's own sample is already counted. A
            // restart of 0 also ends a countdown still running from an earlier note.
            if (i == noteAt)
                countdown = restart;

            const float f = rateHz.getNextValue(), d = depth.getNextValue();
            if (countdown > 0)
            {
                --countdown;
                envelope = envelope + (0.0f - envelope) * kDown;
            }
            else
            {
                envelope = envelope + (1.0f - envelope) * kUp;
            }

            const auto span = (float) (d * 0.016 * sampleRate);
            const float sine = std::sin (juce::MathConstants<float>::twoPi * phase);
            // The sweep runs from baseDelay to baseDelay + 2 * span: at depth 0.5 and 48 kHz, from
            // 144 to 912 samples. As the envelope falls it closes in on the middle, span +
            // baseDelay, so the delay stays there during the onset.
            const float target = sine * (envelope * span) + (span + baseDelay);
            // The first sample takes its target at once; gliding up from the marker value would
            // bend the pitch at the start.
            if (delay < 0.0f)
                delay = target;
            delay = delay + (target - delay) * kD;

            for (int c = 0; c < 2; ++c)
            {
                // Written before the read, the other way round from the doubler and the delay, so
                // the current sample is in the line when it is read.
                lines[c][(size_t) writeIndex] = work.getSample (c, i);
                work.setSample (c, i, dsp::readDelayLine (lines[c].data(), lineSize, writeIndex, delay));
            }

            if (++writeIndex >= lineSize)
                writeIndex = 0;

            // Added in double and rounded to float each sample. Rounding f / sampleRate first, as
            // PlainDoubler does, would drift to other floats.
            phase = (float) (phase + f / sampleRate);
            if (phase >= 1.0f)
                phase -= 1.0f;
        }
    }
};

// A tanh pushed off centre, then a tilt between the parts below and above 800 Hz, then the dry
// mix.
struct PlainSaturator
{
    double sampleRate = 48000.0;
    LinearSmoothed drive, makeup, tone, mix;
    float state[2] {};

    void prepare (double rate)
    {
        sampleRate = rate;
        // The ramp length comes from the stage itself, so changing it there changes the model too.
        for (auto* s : { &drive, &makeup, &tone, &mix })
            s->reset (rate, Saturator::rampSeconds);
        drive.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (6.0f));
        // Makeup takes back 0.64 dB for each dB of drive: 6 dB of drive gives -3.84 dB.
        makeup.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (-0.64f * 6.0f));
        tone.setCurrentAndTargetValue (0.0f);
        mix.setCurrentAndTargetValue (1.0f);
    }

    void process (juce::AudioBuffer<float>& work, int n, const Saturator::Settings& s)
    {
        dsp::setTarget (drive, juce::Decibels::decibelsToGain (s.driveDb));
        dsp::setTarget (makeup, juce::Decibels::decibelsToGain (-0.64f * s.driveDb));
        dsp::setTarget (tone, s.tonePercent * 0.01f);
        dsp::setTarget (mix, s.mixPercent * 0.01f);
        const float smoothing = 1.0f - dsp::onePoleCoefficient (800.0, sampleRate);
        // Has to come from the same tanhLane as the signal: for v = 0 the two values then cancel
        // exactly and silence stays silent.
        const float offset = tanhLane (-0.093f);

        for (int i = 0; i < n; ++i)
        {
            const float gD = drive.getNextValue(), gM = makeup.getNextValue();
            const float k = tone.getNextValue(), x = mix.getNextValue();
            for (int c = 0; c < 2; ++c)
            {
                const float v = work.getSample (c, i);
                // At -0.093 the slope of tanh is about 0.9914, and 1.0087 brings it back to about
                // 1, so quiet signals get a gain of gD * gM.
                const float w = (tanhLane (v * gD - 0.093f) - offset) * 1.0087f * gM;
                state[c] = state[c] + (w - state[c]) * smoothing;
                // Taken from the state already updated for this sample. high is what remains of w,
                // so the two parts add up to it again.
                const float low = state[c], high = w - low;
                // Tone 0 weighs both parts by 1, tone 1 by 0.3 and 1.7, tone -1 by 1.7 and 0.3.
                const float y = (1.0f - 0.7f * k) * low + (1.0f + 0.7f * k) * high;
                work.setSample (c, i, y * x + v * (1.0f - x));
            }
        }
    }
};

/** Bitwise equality of two stereo buffers; gives the first differing sample, or -1. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Frames are the outer loop, so the result is the earliest frame at which either channel
    // differs.
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            if (std::memcmp (a.getReadPointer (c, i), b.getReadPointer (c, i), sizeof (float)) != 0)
                return i;
    return -1;
}

constexpr double rates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
// Sizes such as 3, 17 and 509 are no multiple of four or eight and leave the lane loops a
// remainder; 1 gives them nothing but that.
constexpr int blockSizes[] = { 1, 3, 17, 64, 509, 4096 };

template <typename Stage, typename Plain, typename SettingsAt, typename Process, typename ProcessPlain>
void expectSameFloatsOnce (double rate,
                           int blockSize,
                           SettingsAt settingsAt,
                           Process process,
                           ProcessPlain processPlain)
{
    // At least four blocks, however large: 0.4 s at 8 kHz is 3200 samples, less than one block of
    // 4096, so that run takes 16384.
    const int total = juce::jmax (4 * blockSize, (int) (0.4 * rate));
    const auto input = chaintest::noiseBuffer (total, 1.5f, 77);
    auto expected = input, actual = input;

    Stage stage;
    stage.prepare (rate, blockSize);
    Plain plain;
    plain.prepare (rate);

    int block = 0;
    for (int start = 0; start < total; start += blockSize, ++block)
    {
        const int n = juce::jmin (blockSize, total - start);
        // Views into the long buffers, not copies: both sides work in place, and the results stay
        // in actual and expected for the comparison after the loop.
        juce::AudioBuffer<float> a (actual.getArrayOfWritePointers(), 2, start, n);
        juce::AudioBuffer<float> e (expected.getArrayOfWritePointers(), 2, start, n);
        const auto settings = settingsAt (block, start);
        process (stage, a, n, settings, block);
        processPlain (plain, e, n, settings, block);
    }

    const int at = firstDifference (expected, actual);
    EXPECT_EQ (at, -1) << "rate " << rate << ", blocks of " << blockSize << ": first difference at sample " << at;
}

/** Turns the AVX2 loops on or off for a scope (off leaves the baseline loops). */
struct WideLanes
{
    // exchange sets the switch and gives back its old value in one step; the destructor puts that
    // value back however the scope ends.
    explicit WideLanes (bool on) : before (dsp::wideLanesSwitch().exchange (on)) {}
    ~WideLanes() { dsp::wideLanesSwitch() = before; }
    const bool before;
};

/** The loops a test runs through: the baseline ones, and the AVX2 ones where the processor
    has AVX2. */
std::vector<bool> loopKinds()
{
    if (dsp::wideLanes())
        return { false, true };
    return { false };
}

/** Runs stage and plain model side by side over about 0.4 s of loud noise in blocks of the
    given size, with the settings of each block from settingsAt (block index), and expects
    the same floats, through the baseline loops and the AVX2 ones. */
template <typename Stage, typename Plain, typename SettingsAt, typename Process, typename ProcessPlain>
void expectSameFloats (double rate, int blockSize, SettingsAt settingsAt, Process process, ProcessPlain processPlain)
{
    // loopKinds() is evaluated once, before any scope below touches the switch.
    for (const bool wide : loopKinds())
    {
        // Declared ahead of the run so that the stage is built, prepared and processed under the
        // same setting.
        const WideLanes lanes (wide);
        SCOPED_TRACE (wide ? "AVX2 loops" : "baseline loops");
        expectSameFloatsOnce<Stage, Plain> (rate, blockSize, settingsAt, process, processPlain);
    }
}

/** Settings that hold for a while, jump, glide and hold again (by the time in seconds). */
template <typename SettingsType>
SettingsType byTime (const std::vector<SettingsType>& table, double rate, int start)
{
    // A row lasts 0.08 s: a block starting at sample 9600 at 48 kHz is at 0.2 s, and 0.2 / 0.08 =
    // 2.5 picks row 2. Starts past the end of the table stay on the last row. The row is chosen
    // per block, so a long block keeps its settings throughout.
    const auto index = juce::jmin (table.size() - 1, (size_t) ((double) start / rate / 0.08));
    return table[index];
}
} // namespace

TEST (PerSampleForm, DoublerAndFlangerGiveThePlainLoopsFloats)
{
    // The fourth row switches from doubler to flanger in the middle of a run, with the lines and
    // filters still full.
    const std::vector<DoublerFlanger::Settings> table {
        { 35.0f, 50.0f, 0.4f, 40.0f, 50.0f, true },     { 0.0f, 100.0f, 5.0f, 95.0f, 100.0f, true },
        { 100.0f, 0.0f, 0.1f, 0.0f, 30.0f, true },      { 35.0f, 50.0f, 0.4f, 40.0f, 50.0f, false },
        { 0.0f, 100.0f, 10.0f, 100.0f, 100.0f, false }, { 100.0f, 100.0f, 0.05f, 60.0f, 0.0f, false },
    };

    // 36 pairs of rate and block size, each run once for every loop kind.
    for (const double rate : rates)
        for (const int blockSize : blockSizes)
            expectSameFloats<DoublerFlanger, PlainDoubler> (
                rate,
                blockSize,
                [&] (int, int start) { return byTime (table, rate, start); },
                [] (DoublerFlanger& s, auto& b, int n, const auto& settings, int) { s.process (b, n, settings); },
                [] (PlainDoubler& s, auto& b, int n, const auto& settings, int) { s.process (b, n, settings); });
}

TEST (PerSampleForm, DoublerAndFlangerGiveThePlainLoopsFloatsThroughSilenceAndNonFiniteInput)
{
    // Silence, then loud noise, then channel 0 meets an infinity, its negative and a NaN (which
    // its line keeps from then on) while channel 1 goes on. A NaN matches any NaN.
    for (const bool doublerMode : { true, false })
        for (const double rate : { 44100.0, 96000.0 })
            for (const int blockSize : { 1, 17, 509 })
                for (const bool wide : loopKinds())
                {
                    const WideLanes lanes (wide);
                    const int total = (int) (0.3 * rate), loudFrom = (int) (0.1 * rate),
                              nonFiniteAt = (int) (0.2 * rate);
                    auto actual = chaintest::noiseBuffer (total, 1.5f, 91);
                    // Clears the first 0.1 s of the noise; the lines hold zeros too, so this part
                    // runs on pure silence.
                    for (int c = 0; c < 2; ++c)
                        juce::FloatVectorOperations::clear (actual.getWritePointer (c), loudFrom);
                    actual.setSample (0, nonFiniteAt, std::numeric_limits<float>::infinity());
                    actual.setSample (0, nonFiniteAt + 5, -std::numeric_limits<float>::infinity());
                    actual.setSample (0, nonFiniteAt + 9, std::numeric_limits<float>::quiet_NaN());
                    auto expected = actual;

                    DoublerFlanger stage;
                    stage.prepare (rate, blockSize);
                    PlainDoubler plain;
                    plain.prepare (rate);
                    const DoublerFlanger::Settings settings { 20.0f, 80.0f, 3.0f, 90.0f, 70.0f, doublerMode };

                    for (int start = 0; start < total; start += blockSize)
                    {
                        const int n = juce::jmin (blockSize, total - start);
                        juce::AudioBuffer<float> a (actual.getArrayOfWritePointers(), 2, start, n);
                        juce::AudioBuffer<float> e (expected.getArrayOfWritePointers(), 2, start, n);
                        stage.process (a, n, settings);
                        plain.process (e, n, settings);
                    }

                    int differences = 0;
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < total; ++i)
                        {
                            const float x = actual.getSample (c, i), y = expected.getSample (c, i);
                            // x != x is true only for NaN, so two NaNs pass whatever their bits,
                            // while any other pair has to match exactly.
                            if (std::memcmp (&x, &y, sizeof (x)) != 0 && ! (x != x && y != y))
                                ++differences;
                        }

                    EXPECT_EQ (differences, 0)
                        << (doublerMode ? "doubler" : "flanger") << ", rate " << rate << ", blocks of " << blockSize
                        << (wide ? ", AVX2 loops" : ", baseline loops");
                    // The channels share the delay time but no line or filter state, so channel 1
                    // must come through channel 0's NaN untouched.
                    EXPECT_TRUE (std::isfinite (actual.getSample (1, total - 1)));
                    // Makes sure the bad samples really reached the feedback. The delay here is at
                    // most 36 ms, well inside the 0.1 s left, and once the tone state is NaN every
                    // later value built on it is NaN as well.
                    EXPECT_TRUE (std::isnan (actual.getSample (0, total - 1)));
                }
}

TEST (PerSampleForm, DelayGivesThePlainLoopsFloats)
{
    // Jumps between 10 and 2000 ms make the read position glide across the line, and a 120 %
    // setting meets the feedback limit.
    const std::vector<StereoDelay::Settings> table {
        { 350.0f, 40.0f, 25.0f }, { 10.0f, 95.0f, 100.0f }, { 2000.0f, 0.0f, 0.0f },
        { 10.0f, 120.0f, 60.0f }, { 37.5f, 80.0f, 100.0f }, { 700.0f, 50.0f, 50.0f },
    };

    for (const double rate : rates)
        for (const int blockSize : blockSizes)
            expectSameFloats<StereoDelay, PlainDelay> (
                rate,
                blockSize,
                [&] (int, int start) { return byTime (table, rate, start); },
                [] (StereoDelay& s, auto& b, int n, const auto& settings, int) { s.process (b, n, settings); },
                [] (PlainDelay& s, auto& b, int n, const auto& settings, int) { s.process (b, n, settings); });
}

TEST (PerSampleForm, WobbleGivesThePlainLoopsFloatsThroughNoteStarts)
{
    // Depth beyond 100 % (which no knob reaches) sweeps past the line's length: the reads wrap.
    const std::vector<Wobble::Settings> table {
        { 2.0f, 50.0f, 0.0f },   { 20.0f, 100.0f, 40.0f }, { 0.05f, 0.0f, 200.0f },
        { 7.0f, 100.0f, 10.0f }, { 20.0f, 400.0f, 0.0f },  { 3.0f, 70.0f, 5.0f },
    };

    for (const double rate : rates)
        for (const int blockSize : blockSizes)
        {
            // A note every few blocks, at a sample inside the block.
            auto noteAt = [blockSize] (int block) { return block % 5 == 2 ? (block * 7) % blockSize : -1; };

            // Both sides get the same note position: in blocks of 17, block 7 starts a note at 49
            // % 17 = 15, and blocks without a note give -1.
            expectSameFloats<Wobble, PlainWobble> (
                rate,
                blockSize,
                [&] (int, int start) { return byTime (table, rate, start); },
                [&] (Wobble& s, auto& b, int n, const auto& settings, int block)
                {
                    // Told before process, as the position counts within the block about to be
                    // processed. The model takes it as an argument instead.
                    if (noteAt (block) >= 0)
                        s.noteStarted (noteAt (block));
                    s.process (b, n, settings);
                },
                [&] (PlainWobble& s, auto& b, int n, const auto& settings, int block)
                { s.process (b, n, settings, noteAt (block)); });
        }
}

TEST (PerSampleForm, SaturationGivesThePlainLoopsFloats)
{
    // Covers both ends of the tone range, a mix of 0, and 0 dB of drive, where drive and makeup
    // are both a gain of 1.
    const std::vector<Saturator::Settings> table {
        { 12.0f, 30.0f, 80.0f }, { 24.0f, -100.0f, 100.0f }, { 0.0f, 100.0f, 0.0f },
        { 6.0f, 0.0f, 100.0f },  { 17.0f, -35.0f, 70.0f },   { 3.0f, 20.0f, 50.0f },
    };

    for (const double rate : rates)
        for (const int blockSize : blockSizes)
            expectSameFloats<Saturator, PlainSaturator> (
                rate,
                blockSize,
                [&] (int, int start) { return byTime (table, rate, start); },
                [] (Saturator& s, auto& b, int n, const auto& settings, int) { s.process (b, n, settings); },
                [] (PlainSaturator& s, auto& b, int n, const auto& settings, int) { s.process (b, n, settings); });
}
