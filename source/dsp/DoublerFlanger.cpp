#include "DoublerFlanger.h"
#include "DspHelpers.h"
#include "VectorMath.h"

namespace
{
constexpr double glideSeconds = 0.05;
constexpr double toneHz = 6000.0;
constexpr float saturation = 1.2f;
constexpr float maximumRegen = 0.95f;
} // namespace

void DoublerFlanger::prepare (double newSampleRate, int)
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

void DoublerFlanger::applySettings (const Settings& settings) noexcept
{
    dsp::setTarget (manual, settings.manualPercent * 0.01f);
    dsp::setTarget (sweepWidth, settings.widthPercent * 0.01f);
    dsp::setTarget (regen, juce::jlimit (0.0f, maximumRegen, settings.regenPercent * 0.01f));
    dsp::setTarget (mix, settings.mixPercent * 0.01f);
    speedHz = settings.speedHz;
    doublerMode = settings.doublerMode;
}

void DoublerFlanger::process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept
{
    applySettings (settings);

    if (lineSize <= 0)
        return;

    const auto increment = (float) (speedHz / sampleRate);
    const double baseMs = doublerMode ? 10.0 : 0.3;
    const double spanMs = doublerMode ? 50.0 : 7.7;
    const float a = dsp::onePoleCoefficient (toneHz, sampleRate);
    const float oneMinusA = 1.0f - a;

    float* channels[2] = { work.getWritePointer (0), work.getWritePointer (1) };
    float* line0 = lines[0].data();
    float* line1 = lines[1].data();
    float tone0 = toneState[0], tone1 = toneState[1];

    // In batches of samples whose reads all lie before the batch's first write (the delay is never
    // shorter than its base), so the tanh of a whole batch, both channels, goes four at a time.
    // The shortest delay minus two samples (one for the interpolation, one for rounding) bounds
    // the batch; below 3 samples (the flanger under 10 kHz) it is one sample at a time.
    constexpr int maximumBatch = 16;
    const bool ramping = manual.isSmoothing() || sweepWidth.isSmoothing() || regen.isSmoothing() || mix.isSmoothing();
    const int batch = juce::jlimit (1, maximumBatch, (int) (baseMs * 0.001 * sampleRate) - 2);

    for (int start = 0; start < numSamples; start += batch)
    {
        const int n = juce::jmin (batch, numSamples - start);
        alignas (16) float shaped[2 * maximumBatch + 4] {}, feedback[maximumBatch], wet[maximumBatch];

        for (int k = 0; k < n; ++k)
        {
            const float m = ramping ? manual.getNextValue() : manual.getTargetValue();
            const float w = ramping ? sweepWidth.getNextValue() : sweepWidth.getTargetValue();
            feedback[k] = ramping ? regen.getNextValue() : regen.getTargetValue();
            wet[k] = ramping ? mix.getNextValue() : mix.getTargetValue();

            const float s = std::sin (juce::MathConstants<float>::twoPi * lfoPhase);
            lfoPhase += increment;
            if (lfoPhase >= 1.0f)
                lfoPhase -= 1.0f;

            const float position = juce::jlimit (0.0f, 1.0f, m * (1.0f - w / 2.0f) + w * (0.5f + 0.5f * s) / 2.0f);
            const auto delaySamples = (float) ((baseMs + spanMs * position) * 0.001 * sampleRate);

            int readIndex = writeIndex + k;
            if (readIndex >= lineSize)
                readIndex -= lineSize;

            const dsp::DelayReadPosition at (lineSize, readIndex, delaySamples); // one for both lines
            const float r0 = at.read (line0);
            const float r1 = at.read (line1);

            tone0 = tone0 + oneMinusA * (r0 - tone0);
            tone1 = tone1 + oneMinusA * (r1 - tone1);
            shaped[k] = saturation * tone0;
            shaped[maximumBatch + k] = saturation * tone1;
        }

        for (int k = 0; k < n; k += 4)
        {
            dsp::store4 (&shaped[k], dsp::fastTanh (dsp::load4 (&shaped[k])) / saturation);
            dsp::store4 (&shaped[maximumBatch + k], dsp::fastTanh (dsp::load4 (&shaped[maximumBatch + k])) / saturation);
        }

        for (int k = 0; k < n; ++k)
        {
            const int i = start + k;
            const float v0 = channels[0][i], v1 = channels[1][i];
            const float y0 = shaped[k], y1 = shaped[maximumBatch + k];
            const float g = feedback[k], x = wet[k];

            line0[writeIndex] = y0 * g + v0;
            line1[writeIndex] = y1 * g + v1;
            channels[0][i] = (1.0f - x) * v0 + x * y0;
            channels[1][i] = (1.0f - x) * v1 + x * y1;

            if (++writeIndex >= lineSize)
                writeIndex = 0;
        }
    }

    toneState[0] = tone0;
    toneState[1] = tone1;
}
