#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

/** juce::dsp::LadderFilter<float> (JUCE 7.0.5) in its 24 dB/octave low-pass mode, for one or
    two channels, giving its results bit for bit, faster.

    The arithmetic is JUCE's, operation for operation: the same smoothed cutoff transform and
    resonance (50 ms linear glides), the same drive gains, the same tanh lookup table and the
    same four one-pole stages with the resonance fed back from the last. What differs is only
    how it gets there: JUCE's filter keeps each channel's five states in a vector indexed on every
    sample, which keeps them in memory; this runs both channels side by side with the states in
    locals for the block. Audio thread only, apart from prepare.
*/
class StereoLadder
{
public:
    StereoLadder()
    {
        setSampleRate (1000.0f); // JUCE's own unrealistic default until prepared
        setResonance (0.0f);
        setDrive (1.2f);
    }

    void prepare (double sampleRate) noexcept
    {
        setSampleRate ((float) sampleRate);
        reset();
    }

    /** Clears the states and lands both glides on their targets. */
    void reset() noexcept
    {
        for (auto& channel : state)
            for (auto& s : channel)
                s = 0.0f;

        cutoffTransformSmoother.setCurrentAndTargetValue (cutoffTransformSmoother.getTargetValue());
        scaledResonanceSmoother.setCurrentAndTargetValue (scaledResonanceSmoother.getTargetValue());
    }

    void setCutoffFrequencyHz (float newCutoff) noexcept
    {
        jassert (newCutoff > 0.0f);
        cutoffFreqHz = newCutoff;
        updateCutoffFreq();
    }

    void setResonance (float newResonance) noexcept
    {
        jassert (newResonance >= 0.0f && newResonance <= 1.0f);
        scaledResonanceSmoother.setTargetValue (juce::jmap (newResonance, 0.1f, 1.0f));
    }

    void setDrive (float newDrive) noexcept
    {
        jassert (newDrive >= 1.0f);
        drive = newDrive;
        gain = std::pow (drive, -2.642f) * 0.6103f + 0.3903f;
        drive2 = drive * 0.04f + 0.96f;
        gain2 = std::pow (drive2, -2.642f) * 0.6103f + 0.3903f;
    }

    /** Filters numChannels (1 or 2) channels in place over numSamples. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept
    {
        if (numChannels >= 2)
            run<2> (channels, numSamples);
        else if (numChannels == 1)
            run<1> (channels, numSamples);
        else
            for (int i = 0; i < numSamples; ++i)
                advanceSmoothers();
    }

private:
    static constexpr size_t numStates = 5;
    static constexpr float comp = 0.5f;
    static constexpr float outputGain = 1.2f; // JUCE scales its mode's mix by this

    void setSampleRate (float newValue) noexcept
    {
        jassert (newValue > 0.0f);
        cutoffFreqScaler = (float) (-2.0 * juce::MathConstants<double>::pi) / newValue;

        constexpr float smootherRampTimeSec = 0.05f;
        cutoffTransformSmoother.reset (newValue, smootherRampTimeSec);
        scaledResonanceSmoother.reset (newValue, smootherRampTimeSec);

        updateCutoffFreq();
    }

    void updateCutoffFreq() noexcept { cutoffTransformSmoother.setTargetValue (std::exp (cutoffFreqHz * cutoffFreqScaler)); }

    void advanceSmoothers() noexcept
    {
        cutoffTransformValue = cutoffTransformSmoother.getNextValue();
        scaledResonanceValue = scaledResonanceSmoother.getNextValue();
    }

    template <size_t numChannels>
    void run (float* const* channels, int numSamples) noexcept
    {
        // The mix of the 24 dB low-pass: only the last stage, but summed as JUCE sums all five
        // (so that an infinity upstream still gives what it gave).
        constexpr float mixA = 0.0f * outputGain, mixE = 1.0f * outputGain;

        float s[numChannels][numStates];
        for (size_t c = 0; c < numChannels; ++c)
            for (size_t k = 0; k < numStates; ++k)
                s[c][k] = state[c][k];

        for (int n = 0; n < numSamples; ++n)
        {
            advanceSmoothers();

            const auto a1 = cutoffTransformValue;
            const auto g = a1 * -1.0f + 1.0f;
            const auto b0 = g * (float) 0.76923076923;
            const auto b1 = g * (float) 0.23076923076;
            const auto feedback = scaledResonanceValue * -4.0f;

            for (size_t c = 0; c < numChannels; ++c)
            {
                auto& t = s[c];
                const float dx = gain * saturationLUT (drive * channels[c][n]);
                const float a = dx + feedback * (gain2 * saturationLUT (drive2 * t[4]) - dx * comp);

                const float b = b1 * t[0] + a1 * t[1] + b0 * a;
                const float cc = b1 * t[1] + a1 * t[2] + b0 * b;
                const float d = b1 * t[2] + a1 * t[3] + b0 * cc;
                const float e = b1 * t[3] + a1 * t[4] + b0 * d;

                t[0] = a;
                t[1] = b;
                t[2] = cc;
                t[3] = d;
                t[4] = e;

                channels[c][n] = a * mixA + b * mixA + cc * mixA + d * mixA + e * mixE;
            }
        }

        for (size_t c = 0; c < numChannels; ++c)
            for (size_t k = 0; k < numStates; ++k)
                state[c][k] = s[c][k];
    }

    float drive = 1.2f, drive2 = 1.0f, gain = 1.0f, gain2 = 1.0f;
    float state[2][numStates] {};
    juce::SmoothedValue<float> cutoffTransformSmoother, scaledResonanceSmoother;
    float cutoffTransformValue = 0.0f, scaledResonanceValue = 0.0f;
    juce::dsp::LookupTableTransform<float> saturationLUT { [] (float x)
                                                           { return std::tanh (x); },
                                                           -5.0f,
                                                           5.0f,
                                                           128 };
    float cutoffFreqScaler = 0.0f;
    float cutoffFreqHz = 200.0f;
};
