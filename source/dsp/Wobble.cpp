#include "Wobble.h"
#include "DelayReads4.h"
#include "LfoSine.h"
#include "NoteDivisions.h"
#include "WideLanes.h"

namespace
{
constexpr double glideSeconds = 0.05;
constexpr double baseDelaySeconds = 0.003;
constexpr double delaySmoothingSeconds = 0.003;
constexpr double envelopeRiseSeconds = 0.2;
constexpr double envelopeFallSeconds = 0.025;
constexpr double spanSecondsAtFullDepth = 0.016;
constexpr float shortestOnsetDelayMs = 5.0f;

float onePoleStep (double timeConstantSeconds, double sampleRate) noexcept
{
    return (float) dsp::smoothingCoefficient (timeConstantSeconds, sampleRate);
}
} // namespace

float Wobble::effectiveRateHz (float knobHz, bool syncOn, float knobPosition, double bpm) noexcept
{
    if (! syncOn)
        return knobHz;

    return (float) juce::jlimit (minimumRateHz, maximumRateHz, bpm / (divisionBeats (knobPosition) * 60.0));
}

void Wobble::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    lineSize = 8 + (int) (0.1 * sampleRate);

    for (auto& line : lines)
        line.assign ((size_t) lineSize, 0.0f);

    writeIndex = 0;
    lfoPhase = 0.0f;
    smoothedDelay = -1.0f;
    envelope = 1.0f;
    numPendingRestarts = 0;

    rateHz.reset (sampleRate, glideSeconds);
    depth.reset (sampleRate, glideSeconds);
    rateHz.setCurrentAndTargetValue (2.0f);
    depth.setCurrentAndTargetValue (0.5f);
}

void Wobble::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);

    smoothedDelay = -1.0f;
}

void Wobble::applySettings (const Settings& settings) noexcept
{
    dsp::setTarget (rateHz, settings.rateHz);
    dsp::setTarget (depth, settings.depthPercent * 0.01f);
    onsetDelayMs = settings.onsetDelayMs;
}

void Wobble::noteStarted (int samplePosition) noexcept
{
    const Restart restart { juce::jmax (0, samplePosition),
                            onsetDelayMs < shortestOnsetDelayMs ? 0
                                                                : (int) (onsetDelayMs * 0.001f * (float) sampleRate) };

    if (numPendingRestarts < maxPendingRestarts)
        pendingRestarts[(size_t) numPendingRestarts++] = restart;
    else
        pendingRestarts.back() = restart;
}

void Wobble::applyPendingRestarts() noexcept
{
    if (numPendingRestarts > 0)
        onsetCountdown = pendingRestarts[(size_t) numPendingRestarts - 1].countdown;

    numPendingRestarts = 0;
}

void Wobble::process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept
{
    applySettings (settings);

    int done = 0;

    for (int r = 0; r < numPendingRestarts; ++r)
    {
        const auto& restart = pendingRestarts[(size_t) r];
        const int position = juce::jlimit (done, numSamples, restart.position);
        processStretch (work, done, position - done);
        onsetCountdown = restart.countdown;
        done = position;
    }

    numPendingRestarts = 0;
    processStretch (work, done, numSamples - done);
}

void Wobble::processStretch (juce::AudioBuffer<float>& work, int startSample, int numSamples) noexcept
{
    if (lineSize <= 0 || numSamples <= 0)
        return;

    dsp::withWideLanes (
        dsp::wideLanes(),
        [this] (auto, juce::AudioBuffer<float>* block, int start, int n) KETTLEWAX_LANES_BODY
        { renderStretch (*block, start, n); },
        &work,
        startSample,
        numSamples);
}

inline __attribute__ ((always_inline)) void
    Wobble::renderStretch (juce::AudioBuffer<float>& work, int startSample, int numSamples) noexcept
{
    const auto baseDelay = (float) (baseDelaySeconds * sampleRate);
    const float kD = onePoleStep (delaySmoothingSeconds, sampleRate);
    const float kUp = onePoleStep (envelopeRiseSeconds, sampleRate);
    const float kDown = onePoleStep (envelopeFallSeconds, sampleRate);

    float* const left = work.getWritePointer (0, startSample);
    float* const right = work.getWritePointer (1, startSample);
    float* const line0 = lines[0].data();
    float* const line1 = lines[1].data();

    // The running values in locals (the samples could alias the members); settled glides give
    // their value without a call per sample. In chunks, each in passes: the LFO (the library's sine
    // of the phases four at a time, dsp::lfoSine), the envelope and the glide of the delay sample by
    // sample, then the chunk's input into the lines at once and the reads four at a time. The
    // line holds only the input, so this reads what the plain order (write, then read) reads as
    // long as every delay of the chunk lies between 2 samples and the line's size less the
    // chunk; a chunk outside that goes sample by sample.
    constexpr int chunkSize = 64;
    float env = envelope, delay = smoothedDelay, phase = lfoPhase;
    int countdown = onsetCountdown, write = writeIndex;
    const bool ramping = rateHz.isSmoothing() || depth.isSmoothing();
    const float longestBatchDelay = (float) (lineSize - chunkSize - 2);

    // Per sample the phase step (the rate over the sample rate) and the span in samples. The
    // phases of a chunk run inside the envelope's loop of the chunk before: two chains side by
    // side instead of one after the other.
    alignas (16) double steps[chunkSize];
    alignas (16) float spans[chunkSize], delays[chunkSize];
    alignas (16) float lfo[2][chunkSize] {}; // this chunk's phases (then sines) and the next chunk's phases
    float* sines = lfo[0];
    float* upcoming = lfo[1];
    auto spanOf = [this] (float d) noexcept { return (float) (d * spanSecondsAtFullDepth * sampleRate); };

    auto nextPhases = [&] (float* into, int count) noexcept
    {
        if (ramping)
            for (int k = 0; k < count; ++k)
                steps[k] = rateHz.getNextValue() / sampleRate;

        return [&phase, &steps, into] (int k) noexcept
        {
            into[k] = phase;
            phase = (float) (phase + steps[k]);
            if (phase >= 1.0f)
                phase -= 1.0f;
        };
    };

    if (! ramping)
    {
        std::fill_n (steps, chunkSize, rateHz.getTargetValue() / sampleRate);
        std::fill_n (spans, chunkSize, spanOf (depth.getTargetValue()));
    }

    {
        const int first = juce::jmin (chunkSize, numSamples);
        const auto step = nextPhases (sines, first);
        for (int k = 0; k < first; ++k)
            step (k);
    }

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = juce::jmin (chunkSize, numSamples - start);
        const int following = juce::jmin (chunkSize, numSamples - start - n); // <= n

        if (ramping)
            for (int k = 0; k < n; ++k)
                spans[k] = spanOf (depth.getNextValue());

        for (int k = 0; k < n; k += 4)
            dsp::store4 (&sines[k], dsp::lfoSine (juce::MathConstants<float>::twoPi * dsp::load4 (&sines[k])));

        const auto phaseStep = nextPhases (upcoming, following);
        bool batchable = true;

        for (int k = 0; k < n; ++k)
        {
            if (k < following)
                phaseStep (k);

            if (countdown > 0)
            {
                --countdown;
                env = env + (0.0f - env) * kDown;
            }
            else
            {
                env = env + (1.0f - env) * kUp;
            }

            const float target = sines[k] * (env * spans[k]) + (spans[k] + baseDelay);

            if (delay < 0.0f)
                delay = target;

            delay = delay + (target - delay) * kD;
            delays[k] = delay;
            batchable = batchable & (delay >= 2.0f) & (delay <= longestBatchDelay);
        }

        std::swap (sines, upcoming);

        float* const l = left + start;
        float* const r = right + start;

        if (! batchable)
        {
            for (int k = 0; k < n; ++k)
            {
                line0[write] = l[k];
                line1[write] = r[k];
                const dsp::DelayReadPosition at (lineSize, write, delays[k]); // one for both lines
                l[k] = at.read (line0);
                r[k] = at.read (line1);

                if (++write >= lineSize)
                    write = 0;
            }

            continue;
        }

        dsp::writeWrapped (line0, lineSize, write, l, n);
        dsp::writeWrapped (line1, lineSize, write, r, n);

        const int whole = n & ~3;

        for (int k = 0; k < whole; k += 4)
        {
            const dsp::DelayReadPositions4 at (lineSize, write + k, dsp::load4 (&delays[k]));
            dsp::store4 (l + k, at.read (line0));
            dsp::store4 (r + k, at.read (line1));
        }

        for (int k = whole; k < n; ++k)
        {
            const int w = write + k < lineSize ? write + k : write + k - lineSize;
            const dsp::DelayReadPosition at (lineSize, w, delays[k]);
            l[k] = at.read (line0);
            r[k] = at.read (line1);
        }

        write += n;
        if (write >= lineSize)
            write -= lineSize;
    }

    envelope = env;
    smoothedDelay = delay;
    lfoPhase = phase;
    onsetCountdown = countdown;
    writeIndex = write;
}
