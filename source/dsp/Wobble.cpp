#include "Wobble.h"
#include "NoteDivisions.h"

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
                            onsetDelayMs < shortestOnsetDelayMs ? 0 : (int) (onsetDelayMs * 0.001f * (float) sampleRate) };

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

    const auto baseDelay = (float) (baseDelaySeconds * sampleRate);
    const float kD = onePoleStep (delaySmoothingSeconds, sampleRate);
    const float kUp = onePoleStep (envelopeRiseSeconds, sampleRate);
    const float kDown = onePoleStep (envelopeFallSeconds, sampleRate);

    float* const left = work.getWritePointer (0, startSample);
    float* const right = work.getWritePointer (1, startSample);
    float* const line0 = lines[0].data();
    float* const line1 = lines[1].data();

    // The running values in locals (the samples could alias the members); settled glides give
    // their value without a call per sample.
    float env = envelope, delay = smoothedDelay, phase = lfoPhase;
    int countdown = onsetCountdown, write = writeIndex;
    const bool ramping = rateHz.isSmoothing() || depth.isSmoothing();

    for (int i = 0; i < numSamples; ++i)
    {
        const float f = ramping ? rateHz.getNextValue() : rateHz.getTargetValue();
        const float d = ramping ? depth.getNextValue() : depth.getTargetValue();

        if (countdown > 0)
        {
            --countdown;
            env = env + (0.0f - env) * kDown;
        }
        else
        {
            env = env + (1.0f - env) * kUp;
        }

        const auto span = (float) (d * spanSecondsAtFullDepth * sampleRate);
        const float s = std::sin (juce::MathConstants<float>::twoPi * phase);
        const float target = s * (env * span) + (span + baseDelay);

        if (delay < 0.0f)
            delay = target;

        delay = delay + (target - delay) * kD;

        line0[write] = left[i];
        line1[write] = right[i];
        const dsp::DelayReadPosition at (lineSize, write, delay); // one for both lines
        left[i] = at.read (line0);
        right[i] = at.read (line1);

        if (++write >= lineSize)
            write = 0;

        phase = (float) (phase + f / sampleRate);
        if (phase >= 1.0f)
            phase -= 1.0f;
    }

    envelope = env;
    smoothedDelay = delay;
    lfoPhase = phase;
    onsetCountdown = countdown;
    writeIndex = write;
}
