/*
 * Runs a two-channel echo: each channel reads its own circular line, sends what it read through a
 * band-limiting filter, adds the input and writes the sum back. Both channels share one write
 * position and one set of glides for time, feedback and mix. process first turns the block's
 * settings into glide targets, then hands the loops to render, which works through the block in
 * short chunks. prepare has to run before any sound is made, since until then the lines are empty
 * and process only updates the targets.
 */
#include "StereoDelay.h"
#include "DelayReads4.h"
#include "NoteDivisions.h"
#include "WideLanes.h"

namespace
{
constexpr double timeGlideSeconds = 0.08;
constexpr double levelGlideSeconds = 0.03;
constexpr double toneHz = 8000.0;
constexpr double bassHz = 100.0;
constexpr float maximumFeedback = 0.95f;
constexpr float lineLimit = 4.0f;
} // namespace

// Sets current value and target together, so the first block does not glide up from zero. prepare
// gives the time no value of its own, unlike feedback and mix.
StereoDelay::StereoDelay() { timeMs.setCurrentAndTargetValue (350.0f); }

float StereoDelay::effectiveTimeMs (float knobMs, bool syncOn, float knobPosition, double bpm) noexcept
{
    double t = knobMs;

    // Beats times 60000 / bpm gives milliseconds: half a beat at 120 bpm is 250 ms, while one beat
    // at 20 bpm would be 3000 and is held at 2000. Clamping while still in double bounds the huge
    // quotient of a tempo near zero before it is narrowed to float.
    if (syncOn)
        t = juce::jlimit ((double) minimumTimeMs, (double) maximumTimeMs, divisionBeats (knobPosition) * 60000.0 / bpm);

    return juce::jlimit (minimumTimeMs, maximumTimeMs, (float) t);
}

// The block size goes unused because render's scratch arrays have a fixed length, whatever the
// host sends.
void StereoDelay::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // Longer than the 2 s maximum delay, so the oldest read stays clear of the write position: at
    // 48 kHz the line has 105600 cells and the longest delay needs 96000.
    lineSize = (int) (2.2 * sampleRate);

    for (auto& line : lines)
        line.assign ((size_t) lineSize, 0.0f);

    writeIndex = 0;
    toneState[0] = toneState[1] = bassState[0] = bassState[1] = 0.0f;

    timeMs.reset (sampleRate, timeGlideSeconds);
    feedback.reset (sampleRate, levelGlideSeconds);
    mix.reset (sampleRate, levelGlideSeconds);
    feedback.setCurrentAndTargetValue (0.4f);
    mix.setCurrentAndTargetValue (0.25f);
}

void StereoDelay::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);

    // writeIndex can stay where it is: with every cell zero, all positions read the same silence.
    toneState[0] = toneState[1] = bassState[0] = bassState[1] = 0.0f;
}

void StereoDelay::applySettings (const Settings& settings) noexcept
{
    // render relies on this range: the lower end keeps a chunk's reads ahead of its writes, the
    // upper end keeps them inside the line.
    dsp::setTarget (timeMs, juce::jlimit (minimumTimeMs, maximumTimeMs, settings.timeMs));
    // Held below one so that repeats die away: 120 percent becomes 0.95, not 1.2.
    dsp::setTarget (feedback, juce::jlimit (0.0f, maximumFeedback, settings.feedbackPercent * 0.01f));
    dsp::setTarget (mix, settings.mixPercent * 0.01f);
}

void StereoDelay::process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept
{
    applySettings (settings);

    // Also protects the remainders by lineSize in render from dividing by zero.
    if (lineSize <= 0)
        return;

    dsp::withWideLanes (
        dsp::wideLanes(),
        [this] (auto, juce::AudioBuffer<float>* block, int n) KETTLEWAX_LANES_BODY { render (*block, n); },
        &work,
        numSamples);
}

inline __attribute__ ((always_inline)) void StereoDelay::render (juce::AudioBuffer<float>& work,
                                                                 int numSamples) noexcept
{
    const float a = dsp::onePoleCoefficient (toneHz, sampleRate);
    const float b = dsp::onePoleCoefficient (bassHz, sampleRate);
    const float oneMinusA = 1.0f - a, oneMinusB = 1.0f - b;

    float* const left = work.getWritePointer (0);
    float* const right = work.getWritePointer (1);
    float* const line0 = lines[0].data();
    float* const line1 = lines[1].data();

    // In chunks whose reads all lie before the chunk's first write (the shortest delay, 10 ms,
    // less two samples: one for the interpolation, one for rounding), each in three passes: the
    // reads four samples at a time, the filters (the only values carried from one sample to the
    // next) sample by sample, then the feedback, its guard and the mix four at a time. Every
    // lane does the operations of one plain sample in its order. The filter states are locals
    // (the samples could alias the members); settled glides give their value without a call.
    constexpr int maximumChunk = 64;
    // At 8 kHz, 10 ms is 80 samples, less two is 78, so the limit of 64 applies there and at every
    // higher rate. The lower limit of 1 keeps the loop over the block advancing.
    const int chunk = juce::jlimit (1, maximumChunk, (int) (minimumTimeMs * 0.001 * sampleRate) - 2);
    float tone0 = toneState[0], tone1 = toneState[1], bass0 = bassState[0], bass1 = bassState[1];
    // Decided once for the block: a single moving glide puts all three on the per-sample path, so
    // each advances exactly once per sample.
    const bool ramping = timeMs.isSmoothing() || feedback.isSmoothing() || mix.isSmoothing();

    alignas (16) float delays[maximumChunk], g[maximumChunk], x[maximumChunk];
    alignas (16) float read[2][maximumChunk], filtered[2][maximumChunk], written[2][maximumChunk];

    if (! ramping)
    {
        // Fills the whole arrays, not just n values, because every chunk of the block reuses them.
        std::fill_n (delays, maximumChunk, (float) (timeMs.getTargetValue() * 0.001 * sampleRate));
        std::fill_n (g, maximumChunk, feedback.getTargetValue());
        std::fill_n (x, maximumChunk, mix.getTargetValue());
    }

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - start);
        const int whole = n & ~3;

        if (ramping)
        {
            for (int k = 0; k < n; ++k)
            {
                delays[k] = (float) (timeMs.getNextValue() * 0.001 * sampleRate);
                g[k] = feedback.getNextValue();
                x[k] = mix.getNextValue();
            }
        }

        // The remainder applies to start alone, as a block may be longer than the line. The sum
        // then stays below twice lineSize, so one subtraction is enough: 105590 + 64 in a line of
        // 105600 gives 54.
        int write = writeIndex + start % lineSize;
        if (write >= lineSize)
            write -= lineSize;

        for (int k = 0; k < whole; k += 4)
        {
            const dsp::DelayReadPositions4 at (lineSize, write + k, dsp::load4 (&delays[k])); // one for both lines
            dsp::store4 (&read[0][k], at.read (line0));
            dsp::store4 (&read[1][k], at.read (line1));
        }

        for (int k = whole; k < n; ++k)
        {
            const int w = write + k < lineSize ? write + k : write + k - lineSize;
            const dsp::DelayReadPosition at (lineSize, w, delays[k]);
            read[0][k] = at.read (line0);
            read[1][k] = at.read (line1);
        }

        for (int k = 0; k < n; ++k)
        {
            // Low-passes at 8 kHz, then takes away the part below 100 Hz, leaving the band
            // between. Only this result goes back into the line, so each further repeat is
            // filtered once more.
            tone0 = tone0 + oneMinusA * (read[0][k] - tone0);
            tone1 = tone1 + oneMinusA * (read[1][k] - tone1);
            bass0 = bass0 + oneMinusB * (tone0 - bass0);
            bass1 = bass1 + oneMinusB * (tone1 - bass1);
            filtered[0][k] = tone0 - bass0;
            filtered[1][k] = tone1 - bass1;
        }

        for (int c = 0; c < 2; ++c)
        {
            float* io = (c == 0 ? left : right) + start;
            const float* r = read[c];
            const float* fb = filtered[c];
            float* into = written[c];

            // A disturbed input must not leave the loop stuck at NaN or running away.
            for (int k = 0; k < whole; k += 4)
            {
                const dsp::Float4 v = dsp::load4 (io + k), mixed = dsp::load4 (&x[k]);
                const dsp::Float4 f = dsp::load4 (&fb[k]) * dsp::load4 (&g[k]) + v;
                const dsp::Float4 limited =
                    dsp::select ((dsp::Int4) (f < -lineLimit),
                                 dsp::broadcast (-lineLimit),
                                 dsp::select ((dsp::Int4) (lineLimit < f), dsp::broadcast (lineLimit), f));
                // f == f is false only for NaN, which is stored as zero; infinities have already
                // been limited to 4 in size. The filters read nothing but the lines, so this guard
                // protects their states too.
                dsp::store4 (&into[k], dsp::select ((dsp::Int4) (f == f), limited, dsp::Float4 {}));
                // v was loaded before this store, so the line and the dry part both get the
                // untouched input. A mix of 0.25 gives 0.875 of the input plus 0.25 of the echo.
                dsp::store4 (io + k, (1.0f - mixed / 2.0f) * v + mixed * dsp::load4 (&r[k]));
            }

            for (int k = whole; k < n; ++k)
            {
                const float v = io[k];
                const float f = fb[k] * g[k] + v;
                into[k] = std::isnan (f) ? 0.0f : juce::jlimit (-lineLimit, lineLimit, f);
                io[k] = (1.0f - x[k] / 2.0f) * v + x[k] * r[k];
            }
        }

        // Written only after both channels' passes, once all of the chunk's reads are done.
        dsp::writeWrapped (line0, lineSize, write, written[0], n);
        dsp::writeWrapped (line1, lineSize, write, written[1], n);
    }

    // The 64-bit sum cannot overflow however long the block is: 105590 + 512 in a line of 105600
    // leaves 502.
    writeIndex = (int) ((writeIndex + (juce::int64) numSamples) % lineSize);
    toneState[0] = tone0;
    toneState[1] = tone1;
    bassState[0] = bass0;
    bassState[1] = bass1;
}
