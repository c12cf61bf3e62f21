#include "DoublerFlanger.h"
#include "DelayReads4.h"
#include "DspHelpers.h"
#include "FastTanh8.h"
#include "LfoSine.h"
#include "VectorMath.h"
#include "WideLanes.h"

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

    dsp::withWideLanes (
        dsp::wideLanes(),
        [this] (auto, juce::AudioBuffer<float>* block, int n) KETTLEWAX_LANES_BODY { render (*block, n); },
        &work,
        numSamples);
}

inline __attribute__ ((always_inline)) void DoublerFlanger::render (juce::AudioBuffer<float>& work,
                                                                    int numSamples) noexcept
{
    const auto increment = (float) (speedHz / sampleRate);
    const double baseMs = doublerMode ? 10.0 : 0.3;
    const double spanMs = doublerMode ? 50.0 : 7.7;
    const float a = dsp::onePoleCoefficient (toneHz, sampleRate);
    const float oneMinusA = 1.0f - a;

    float* const channels[2] = { work.getWritePointer (0), work.getWritePointer (1) };
    float* const line0 = lines[0].data();
    float* const line1 = lines[1].data();
    float phase = lfoPhase;
    int write = writeIndex;

    // In batches of samples whose reads all lie before the batch's first write (the delay is never
    // shorter than its base). The shortest delay minus two samples (one for the interpolation, one
    // for rounding) bounds the batch; below 3 samples (the flanger under 10 kHz) it is one sample
    // at a time. Each batch goes in passes: the LFO (the library's sine of the phases four at a
    // time, dsp::lfoSine), the delays and the reads four samples at a time, the tone filters (the
    // only values carried from one sample to the next) sample by sample, both lines' filters in
    // two lanes of one vector, then the tanh eight values at a time and the feedback and the mix
    // four samples at a time. Every lane does the operations of one plain sample in its order.
    constexpr int maximumBatch = 64;
    const bool ramping = manual.isSmoothing() || sweepWidth.isSmoothing() || regen.isSmoothing() || mix.isSmoothing();
    const int batch = juce::jlimit (1, maximumBatch, (int) (baseMs * 0.001 * sampleRate) - 2);

    alignas (16) float manuals[maximumBatch], widths[maximumBatch], feedback[maximumBatch], wet[maximumBatch];
    alignas (16) float written[2][maximumBatch];
    alignas (16) float lfo[2][maximumBatch] {}; // this batch's phases (then sines) and the next batch's phases

    // Both lines' values of a sample side by side (line 0 at 2 k, line 1 at 2 k + 1): the reads,
    // then the tone filters' outputs, then the shaped values. Whole groups of eight for the tanh,
    // the last one maybe partly unused.
    alignas (32) float pairs[2 * maximumBatch] {};

    if (! ramping)
    {
        std::fill_n (manuals, maximumBatch, manual.getTargetValue());
        std::fill_n (widths, maximumBatch, sweepWidth.getTargetValue());
        std::fill_n (feedback, maximumBatch, regen.getTargetValue());
        std::fill_n (wet, maximumBatch, mix.getTargetValue());
    }

    auto delayOf = [baseMs, spanMs, this] (dsp::Float4 m, dsp::Float4 w, dsp::Float4 s) noexcept
    {
        dsp::Float4 position = m * (1.0f - w / 2.0f) + w * (0.5f + 0.5f * s) / 2.0f; // limited to 0..1 as jlimit does
        position = dsp::select ((dsp::Int4) (position < 0.0f),
                                dsp::Float4 {},
                                dsp::select ((dsp::Int4) (1.0f < position), dsp::broadcast (1.0f), position));
        const dsp::Double4 ms = baseMs + spanMs * __builtin_convertvector(position, dsp::Double4);
        return __builtin_convertvector(ms * 0.001 * sampleRate, dsp::Float4);
    };

    // The phases of a batch run inside the tone filters' loop of the batch before: two short
    // chains side by side instead of one after the other.
    float* sines = lfo[0];
    float* upcoming = lfo[1];
    auto nextPhase = [&phase, increment]() noexcept
    {
        const float p = phase;
        phase += increment;
        if (phase >= 1.0f)
            phase -= 1.0f;
        return p;
    };

    // The two tone filters in the first two lanes (the other two start as copies and go unused).
    dsp::Float4 tone { toneState[0], toneState[1], toneState[0], toneState[1] };
    auto filterPair = [&tone, &pairs, oneMinusA] (int k) noexcept
    {
        double both; // the two reads as one 64-bit load
        std::memcpy (&both, &pairs[2 * k], sizeof (both));
        using Double2 = double __attribute__ ((vector_size (16)));
        const dsp::Float4 r = (dsp::Float4) Double2 { both, 0.0 };
        tone = tone + oneMinusA * (r - tone);
        std::memcpy (&pairs[2 * k], &tone, 2 * sizeof (float));
    };

    for (int k = 0, first = juce::jmin (batch, numSamples); k < first; ++k)
        sines[k] = nextPhase();

    for (int start = 0; start < numSamples; start += batch)
    {
        const int n = juce::jmin (batch, numSamples - start);
        const int whole = n & ~3;
        const int following = juce::jmin (batch, numSamples - start - n); // no more than n

        if (ramping)
        {
            for (int k = 0; k < n; ++k)
            {
                manuals[k] = manual.getNextValue();
                widths[k] = sweepWidth.getNextValue();
                feedback[k] = regen.getNextValue();
                wet[k] = mix.getNextValue();
            }
        }

        for (int k = 0; k < n; k += 4)
            dsp::store4 (&sines[k], dsp::lfoSine (juce::MathConstants<float>::twoPi * dsp::load4 (&sines[k])));

        for (int k = 0; k < whole; k += 4)
        {
            const dsp::Float4 delay =
                delayOf (dsp::load4 (&manuals[k]), dsp::load4 (&widths[k]), dsp::load4 (&sines[k]));
            const dsp::DelayReadPositions4 at (lineSize, write + k, delay); // one for both lines
            const dsp::Float4 r0 = at.read (line0), r1 = at.read (line1);
            dsp::store4 (&pairs[2 * k], __builtin_shufflevector (r0, r1, 0, 4, 1, 5));
            dsp::store4 (&pairs[2 * k + 4], __builtin_shufflevector (r0, r1, 2, 6, 3, 7));
        }

        for (int k = whole; k < n; ++k)
        {
            const float delay =
                delayOf (dsp::broadcast (manuals[k]), dsp::broadcast (widths[k]), dsp::broadcast (sines[k]))[0];
            const int w = write + k < lineSize ? write + k : write + k - lineSize;
            const dsp::DelayReadPosition at (lineSize, w, delay);
            pairs[2 * k] = at.read (line0);
            pairs[2 * k + 1] = at.read (line1);
        }

        for (int k = 0; k < following; ++k)
        {
            upcoming[k] = nextPhase();
            filterPair (k);
        }

        for (int k = following; k < n; ++k)
            filterPair (k);

        std::swap (sines, upcoming);

        for (int k = 0; k < 2 * n; k += 8)
            dsp::scaledFastTanh8 (&pairs[k], saturation);

        float* const io0 = channels[0] + start;
        float* const io1 = channels[1] + start;

        // The feedback goes straight into the lines where the batch does not wrap round them.
        const bool straight = write + n <= lineSize;
        float* const into[2] = { straight ? line0 + write : written[0], straight ? line1 + write : written[1] };

        for (int k = 0; k < whole; k += 4)
        {
            const dsp::Float4 low = dsp::load4 (&pairs[2 * k]), high = dsp::load4 (&pairs[2 * k + 4]);
            const dsp::Float4 y0 = __builtin_shufflevector (low, high, 0, 2, 4, 6),
                              y1 = __builtin_shufflevector (low, high, 1, 3, 5, 7);
            const dsp::Float4 v0 = dsp::load4 (io0 + k), v1 = dsp::load4 (io1 + k);
            const dsp::Float4 x = dsp::load4 (&wet[k]), g = dsp::load4 (&feedback[k]);
            dsp::store4 (into[0] + k, y0 * g + v0);
            dsp::store4 (into[1] + k, y1 * g + v1);
            dsp::store4 (io0 + k, (1.0f - x) * v0 + x * y0);
            dsp::store4 (io1 + k, (1.0f - x) * v1 + x * y1);
        }

        for (int k = whole; k < n; ++k)
        {
            const float x = wet[k], g = feedback[k];
            for (int c = 0; c < 2; ++c)
            {
                float* const io = channels[c] + start;
                const float v = io[k], y = pairs[2 * k + c];
                into[c][k] = y * g + v;
                io[k] = (1.0f - x) * v + x * y;
            }
        }

        if (! straight)
        {
            dsp::writeWrapped (line0, lineSize, write, written[0], n);
            dsp::writeWrapped (line1, lineSize, write, written[1], n);
        }

        write += n;
        if (write >= lineSize)
            write -= lineSize;
    }

    lfoPhase = phase;
    writeIndex = write;
    toneState[0] = tone[0];
    toneState[1] = tone[1];
}
