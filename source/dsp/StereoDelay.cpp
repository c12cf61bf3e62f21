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

    float* channels[2] = { work.getWritePointer (0), work.getWritePointer (1) };

    for (int i = 0; i < numSamples; ++i)
    {
        const float t = timeMs.getNextValue();
        const float g = feedback.getNextValue();
        const float x = mix.getNextValue();
        const auto d = (float) (t * 0.001 * sampleRate);

        for (int c = 0; c < 2; ++c)
        {
            auto& line = lines[c];
            const float v = channels[c][i];
            const float r = dsp::readDelayLine (line.data(), lineSize, writeIndex, d);

            toneState[c] = toneState[c] + oneMinusA * (r - toneState[c]);
            bassState[c] = bassState[c] + oneMinusB * (toneState[c] - bassState[c]);

            // A disturbed input must not leave the loop stuck at NaN or running away.
            const float f = (toneState[c] - bassState[c]) * g + v;
            line[(size_t) writeIndex] = std::isnan (f) ? 0.0f : juce::jlimit (-lineLimit, lineLimit, f);

            channels[c][i] = (1.0f - x / 2.0f) * v + x * r;
        }

        if (++writeIndex >= lineSize)
            writeIndex = 0;
    }
}
