#include "StereoDelay.h"
#include "NoteDivisions.h"

namespace
{
constexpr double timeGlideSeconds = 0.08;
constexpr double levelGlideSeconds = 0.03;
constexpr double toneHz = 8000.0;
constexpr double bassHz = 100.0;
constexpr float maximumFeedback = 0.95f;
constexpr float lineLimit = 4.0f;
} // namespace

StereoDelay::StereoDelay()
{
    timeMs.setCurrentAndTargetValue (350.0f);
}

float StereoDelay::effectiveTimeMs (float knobMs, bool syncOn, float knobPosition, double bpm) noexcept
{
    double t = knobMs;

    if (syncOn)
        t = juce::jlimit ((double) minimumTimeMs, (double) maximumTimeMs, divisionBeats (knobPosition) * 60000.0 / bpm);

    return juce::jlimit (minimumTimeMs, maximumTimeMs, (float) t);
}

void StereoDelay::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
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

    toneState[0] = toneState[1] = bassState[0] = bassState[1] = 0.0f;
}

void StereoDelay::applySettings (const Settings& settings) noexcept
{
    dsp::setTarget (timeMs, juce::jlimit (minimumTimeMs, maximumTimeMs, settings.timeMs));
    dsp::setTarget (feedback, juce::jlimit (0.0f, maximumFeedback, settings.feedbackPercent * 0.01f));
    dsp::setTarget (mix, settings.mixPercent * 0.01f);
}

void StereoDelay::process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept
{
    applySettings (settings);

    if (lineSize <= 0)
        return;

    const float a = dsp::onePoleCoefficient (toneHz, sampleRate);
    const float b = dsp::onePoleCoefficient (bassHz, sampleRate);
    const float oneMinusA = 1.0f - a, oneMinusB = 1.0f - b;

    float* const left = work.getWritePointer (0);
    float* const right = work.getWritePointer (1);
    float* const line0 = lines[0].data();
    float* const line1 = lines[1].data();

    // The filter states in locals (the samples could alias the members); settled glides give
    // their value without a call per sample.
    float tone0 = toneState[0], tone1 = toneState[1], bass0 = bassState[0], bass1 = bassState[1];
    const bool ramping = timeMs.isSmoothing() || feedback.isSmoothing() || mix.isSmoothing();

    auto loop = [&] (float r, float v, float& tone, float& bass, float g, float* line) noexcept
    {
        tone = tone + oneMinusA * (r - tone);
        bass = bass + oneMinusB * (tone - bass);

        // A disturbed input must not leave the loop stuck at NaN or running away.
        const float f = (tone - bass) * g + v;
        line[(size_t) writeIndex] = std::isnan (f) ? 0.0f : juce::jlimit (-lineLimit, lineLimit, f);
    };

    for (int i = 0; i < numSamples; ++i)
    {
        const float t = ramping ? timeMs.getNextValue() : timeMs.getTargetValue();
        const float g = ramping ? feedback.getNextValue() : feedback.getTargetValue();
        const float x = ramping ? mix.getNextValue() : mix.getTargetValue();
        const auto d = (float) (t * 0.001 * sampleRate);

        const dsp::DelayReadPosition at (lineSize, writeIndex, d); // one for both lines
        const float r0 = at.read (line0);
        const float r1 = at.read (line1);
        const float v0 = left[i], v1 = right[i];

        loop (r0, v0, tone0, bass0, g, line0);
        loop (r1, v1, tone1, bass1, g, line1);

        left[i] = (1.0f - x / 2.0f) * v0 + x * r0;
        right[i] = (1.0f - x / 2.0f) * v1 + x * r1;

        if (++writeIndex >= lineSize)
            writeIndex = 0;
    }

    toneState[0] = tone0;
    toneState[1] = tone1;
    bassState[0] = bass0;
    bassState[1] = bass1;
}
