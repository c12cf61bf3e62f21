#include "DoublerFlanger.h"

namespace
{
    constexpr double glideSeconds = 0.05;
    constexpr double toneHz = 6000.0;
    constexpr float saturation = 1.2f;
    constexpr float maximumRegen = 0.95f;
}

void DoublerFlanger::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lineSize = 8 + (int) (0.09 * sampleRate);

    for (auto& line : lines)
        line.assign ((size_t) lineSize, 0.0f);

    writeIndex = 0;
    lfoPhase = 0.0f;
    toneState[0] = toneState[1] = 0.0f;

    manual.reset (sampleRate, glideSeconds);
    sweepWidth.reset (sampleRate, glideSeconds);
    regen.reset (sampleRate, glideSeconds);
    mix.reset (sampleRate, glideSeconds);

    manual.setCurrentAndTargetValue (0.35f);
    sweepWidth.setCurrentAndTargetValue (0.5f);
    regen.setCurrentAndTargetValue (0.4f);
    mix.setCurrentAndTargetValue (0.5f);
}

void DoublerFlanger::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);

    toneState[0] = toneState[1] = 0.0f;
}

void DoublerFlanger::setParameters (float manualPercent, float widthPercent, float newSpeedHz,
                                    float regenPercent, float mixPercent, bool doublerModeOn) noexcept
{
    dsp::setTarget (manual, manualPercent * 0.01f);
    dsp::setTarget (sweepWidth, widthPercent * 0.01f);
    dsp::setTarget (regen, juce::jlimit (0.0f, maximumRegen, regenPercent * 0.01f));
    dsp::setTarget (mix, mixPercent * 0.01f);
    speedHz = newSpeedHz;
    doublerMode = doublerModeOn;
}

void DoublerFlanger::process (juce::AudioBuffer<float>& work, int numSamples) noexcept
{
    if (lineSize <= 0)
        return;

    const auto increment = (float) (speedHz / sampleRate);
    const double baseMs = doublerMode ? 10.0 : 0.3;
    const double spanMs = doublerMode ? 50.0 : 7.7;
    const float a = dsp::onePoleCoefficient (toneHz, sampleRate);
    const float oneMinusA = 1.0f - a;

    float* channels[2] = { work.getWritePointer (0), work.getWritePointer (1) };

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = manual.getNextValue();
        const float w = sweepWidth.getNextValue();
        const float g = regen.getNextValue();
        const float x = mix.getNextValue();

        const float s = std::sin (juce::MathConstants<float>::twoPi * lfoPhase);
        lfoPhase += increment;
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;

        const float position = juce::jlimit (0.0f, 1.0f, m * (1.0f - w / 2.0f) + w * (0.5f + 0.5f * s) / 2.0f);
        const auto delaySamples = (float) ((baseMs + spanMs * position) * 0.001 * sampleRate);

        for (int c = 0; c < 2; ++c)
        {
            auto& line = lines[c];
            const float v = channels[c][i];
            const float r = dsp::readDelayLine (line.data(), lineSize, writeIndex, delaySamples);

            toneState[c] = toneState[c] + oneMinusA * (r - toneState[c]);
            const float y = dsp::tanh (saturation * toneState[c]) / saturation;

            line[(size_t) writeIndex] = y * g + v;
            channels[c][i] = (1.0f - x) * v + x * y;
        }

        if (++writeIndex >= lineSize)
            writeIndex = 0;
    }
}
