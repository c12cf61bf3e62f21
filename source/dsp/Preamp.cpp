#include "Preamp.h"
#include "DspHelpers.h"
#include "VectorMath.h"

#include <cmath>
#include <cstring>

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

/** Whether a biquad's poles, from its coefficients as rounded to float and normalised, lie
    on or inside the unit circle (the triangle a2 < 1, 1 + a1 + a2 >= 0, 1 - a1 + a2 >= 0);
    strict leaves out the poles exactly on it. */
bool polesHold (const std::array<float, 6>& c, bool strict) noexcept
{
    const float a0Inverse = 1.0f / c[3];
    const double a1 = (double) (c[4] * a0Inverse), a2 = (double) (c[5] * a0Inverse);
    const double atDc = 1.0 + a1 + a2, atNyquist = 1.0 - a1 + a2;
    return a2 < 1.0 && (strict ? atDc > 0.0 && atNyquist > 0.0 : atDc >= 0.0 && atNyquist >= 0.0);
}

/** design (hz) at the corner limited below Nyquist. A corner this low so close to DC leaves
    single precision too little room at very high rates (8 Hz at 192 kHz already puts a pole
    on z = 1); where the rounded design would put one outside, the corner rises by octaves
    until it holds. */
template <typename Design>
std::array<float, 6> lowCornerDesign (float hz, double rate, Design&& design) noexcept
{
    auto corner = (float) dsp::cornerBelowNyquist (hz, rate);
    auto coefficients = design (corner);

    for (int octave = 0; octave < 16 && ! polesHold (coefficients, octave > 0); ++octave)
    {
        corner = (float) dsp::cornerBelowNyquist (2.0 * corner, rate);
        coefficients = design (corner);
    }

    return coefficients;
}
} // namespace

KETTLEWAX_WIDE_TARGET void Preamp::saturateWide (const dsp::Float4* arguments,
                                                 const dsp::Float4* outputGains,
                                                 int gainIndexMask,
                                                 dsp::Float4* shaped,
                                                 int n) noexcept
{
    // Four frames' arguments in two vectors, each frame's low band in its first two lanes and
    // its high band in the next two; the four low bands side by side, the four high bands, as
    // the pass's own loop has two of each.
    for (int i = 0; i < n; i += 4)
    {
        dsp::Float8 a, b, gains;
        std::memcpy (&a, &arguments[i], sizeof (a));
        std::memcpy (&b, &arguments[i + 2], sizeof (b));
        std::memcpy (&gains, &outputGains[(i / 2) & gainIndexMask], sizeof (gains));

        dsp::Float8 lo, hi;
        dsp::fastTanhInto (__builtin_shufflevector (a, b, 0, 1, 4, 5, 8, 9, 12, 13), lo);
        dsp::fastTanhInto (__builtin_shufflevector (a, b, 2, 3, 6, 7, 10, 11, 14, 15), hi);
        const dsp::Float8 result = (lo / 0.7f + 2.0f * hi) * gains;
        std::memcpy (&shaped[i / 2], &result, sizeof (result));
    }
}

float Preamp::preGainFor (float p) noexcept { return juce::Decibels::decibelsToGain (16.0f * p); }

float Preamp::postGainFor (float p) noexcept
{
    const float fadeIn = std::sin (juce::jmin (2.0f * p, 1.0f) * juce::MathConstants<float>::halfPi);
    return fadeIn * juce::Decibels::decibelsToGain (2.0f * p * p - 15.9f * p - 2.5f * (1.0f - p));
}

void Preamp::prepare (double sampleRate, int maximumBlockSize)
{
    spec = { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };

    lowShelf.reset();
    highShelf.reset();
    dcBlocker.reset();

    const float splitHz = juce::jmin (splitFrequencyHz, (float) dsp::highestCornerHz (sampleRate));
    splitCoefficient = 1.0f - std::exp (-juce::MathConstants<float>::twoPi * splitHz / (float) sampleRate);
    splitState[0] = 0.0f;
    splitState[1] = 0.0f;

    // Seeded for the default position, not the current one: a re-prepared preamp glides from
    // there, and its shelves follow at the first block in which the knob is elsewhere.
    preGain.reset (sampleRate, rampSeconds);
    postGain.reset (sampleRate, rampSeconds);
    preGain.setCurrentAndTargetValue (preGainFor (defaultPosition));
    postGain.setCurrentAndTargetValue (postGainFor (defaultPosition));

    updateFilters (defaultPosition);
    lastMaster = defaultPosition;
}

void Preamp::reset() noexcept
{
    lowShelf.reset();
    highShelf.reset();
    dcBlocker.reset();

    splitState[0] = 0.0f;
    splitState[1] = 0.0f;
}

void Preamp::updateFilters (float p) noexcept
{
    // Written into the shared coefficient sets rather than swapping in new ones, so a knob move
    // on the audio thread allocates nothing; the values are those of JUCE's Coefficients factories.
    const auto rate = spec.sampleRate;
    const float lowGain = juce::Decibels::decibelsToGain (0.3f * p);

    lowShelf.coefficients =
        lowCornerDesign (lowShelfHz,
                         rate,
                         [&] (float hz) { return ArrayCoefficients::makeLowShelf (rate, hz, 0.7f, lowGain); });
    dcBlocker.coefficients =
        lowCornerDesign (dcBlockerHz, rate, [&] (float hz) { return ArrayCoefficients::makeHighPass (rate, hz); });

    // The top shelf lifts 12 kHz and above; where the rate cannot carry 12 kHz there is nothing
    // for it to lift, and designed at or past Nyquist it would blow up, so it steps aside.
    if (highShelfHz < dsp::highestCornerHz (rate))
        highShelf.coefficients =
            ArrayCoefficients::makeHighShelf (rate, highShelfHz, 0.7f, juce::Decibels::decibelsToGain (0.4f * p));
    else
        highShelf.coefficients = std::array<float, 6> { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    ++filterUpdates;
}

void Preamp::beginBlock (const Settings& settings) noexcept
{
    const float p = settings.masterPercent * 0.01f;

    // A knob step of 0.1 does not come out as exactly 0.001 in single precision (20 to 20.1
    // gives 0.00100002), so the comparison allows for that rounding.
    if (std::abs (p - lastMaster) > filterUpdateThreshold + roundingAllowance)
        updateFilters (p);

    lastMaster = p;

    dsp::setTarget (preGain, preGainFor (p));
    dsp::setTarget (postGain, postGainFor (p));
}

template <size_t numChannels>
inline __attribute__ ((always_inline)) void Preamp::processChannels (float* const* channels, int numSamples) noexcept
{
    using BlockPass = Pass<numChannels>;
    BlockPass pass (*this);

    for (int start = 0; start < numSamples; start += BlockPass::chunkSize)
    {
        const int n = juce::jmin (BlockPass::chunkSize, numSamples - start);
        pass.beginChunk (n);

        for (int i = 0; i < n; ++i)
            pass.frame (i,
                        dsp::Float4 { channels[0][start + i],
                                      numChannels > 1 ? channels[numChannels - 1][start + i] : 0.0f,
                                      0.0f,
                                      0.0f });

        float* chunk[numChannels];
        for (size_t c = 0; c < numChannels; ++c)
            chunk[c] = channels[c] + start;
        pass.endChunk (chunk, n);
    }

    pass.finish();
}

void Preamp::process (juce::AudioBuffer<float>& work, int numSamples, const Settings& settings) noexcept
{
    beginBlock (settings);

    const int numChannels = juce::jmin (work.getNumChannels(), 2);
    auto* const* channels = work.getArrayOfWritePointers();

    if (numChannels == 2)
        dsp::withWideLanes (
            dsp::wideLanes(),
            [this] (auto, auto... arguments) KETTLEWAX_LANES_BODY { processChannels<2> (arguments...); },
            channels,
            numSamples);
    else if (numChannels == 1)
        processChannels<1> (channels, numSamples);
    else
        for (int i = 0; i < numSamples; ++i)
        {
            preGain.getNextValue();
            postGain.getNextValue();
        }
}
