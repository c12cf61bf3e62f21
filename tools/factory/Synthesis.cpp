/*
 * Generates and shapes sounds offline, with small stateful generators and a few passes over whole
 * buffers. The oscillators keep a phase in 0 to 1 and smooth their jumps with one shared
 * correction; the filter carries two state values from sample to sample, so calls have to follow
 * sample order. The additive bank mixes into what the channel already holds and draws its starting
 * phases from the seeded noise. StateVariableFilter::set has to run before process, since its
 * coefficients start at zero.
 */
#include "Synthesis.h"

#include <cmath>
#include <vector>

namespace factory
{
namespace
{
    // The correction that turns a naive step into a band-limited one (two-sample polynomial).
    double polyBlep (double t, double dt) noexcept
    {
        // t is the phase since the jump, dt the phase step per sample. The result is -1 just after
        // the jump, near +1 just before it and 0 one sample away on either side, so subtracting it
        // from a saw brings both ends of the drop to 0.
        if (t < dt)
        {
            t /= dt;
            return t + t - t * t - 1.0;
        }
        if (t > 1.0 - dt)
        {
            t = (t - 1.0) / dt;
            return t * t + t + t + 1.0;
        }
        return 0.0;
    }

    constexpr int controlStep = 32;
} // namespace

double midiToHz (double note) noexcept { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

double Noise::next() noexcept
{
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const auto bits = (state * 2685821657736338717ull) >> 11;
    return (double) bits / 4503599627370496.0 - 1.0; // 2^52: 53 bits onto [-1, 1)
}

//==============================================================================
Oscillator::Oscillator (double sampleRate, double hz, double startPhase) noexcept
    : rate (sampleRate), increment (hz / sampleRate), position (startPhase - std::floor (startPhase))
{
}

double Oscillator::nextSaw() noexcept
{
    const double value = 2.0 * position - 1.0 - polyBlep (position, increment);
    position += increment;
    position -= std::floor (position);
    return value;
}

double Oscillator::nextPulse (double width) noexcept
{
    width = juce::jlimit (0.02, 0.98, width);
    double value = position < width ? 1.0 : -1.0;
    value += polyBlep (position, increment);
    // Shifts the phase so that the falling edge sits at 0, where polyBlep expects its jump: with
    // width 0.25, position 0.25 gives 1.0, which wraps to 0.
    double falling = position + 1.0 - width;
    falling -= std::floor (falling);
    value -= polyBlep (falling, increment);
    position += increment;
    position -= std::floor (position);
    return value;
}

//==============================================================================
void StateVariableFilter::set (double cutoffHz, double q) noexcept
{
    // tan grows without bound as the cutoff nears half the rate; stopping at 0.45 of it keeps g
    // below about 6.4.
    const double hz = juce::jlimit (10.0, 0.45 * rate, cutoffHz);
    g = std::tan (juce::MathConstants<double>::pi * hz / rate);
    k = 1.0 / juce::jmax (0.3, q);
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

void StateVariableFilter::process (double input) noexcept
{
    const double v3 = input - s2;
    const double v1 = a1 * s1 + a2 * v3;
    const double v2 = s2 + a2 * s1 + a3 * v3;
    s1 = 2.0 * v1 - s1;
    s2 = 2.0 * v2 - s2;
    low = v2;
    band = v1;
    high = input - k * v1 - v2;
}

OnePole::OnePole (double sampleRate, double hz) noexcept : coefficient (1.0 - std::exp (-twoPi * hz / sampleRate)) {}

//==============================================================================
void addAdditive (juce::AudioBuffer<float>& buffer, int channel, double sampleRate, const AdditiveVoice& voice)
{
    const int n = buffer.getNumSamples();
    // One level per block start plus one to interpolate towards: 100 samples give 5 levels, and
    // the last block, step 3, reads levels 3 and 4.
    const int numSteps = n / controlStep + 2;
    float* out = buffer.getWritePointer (channel);
    Noise phases (voice.phaseSeed);
    std::vector<double> levels ((size_t) numSteps);

    for (int k = 1; k <= voice.numPartials; ++k)
    {
        const double hz = voice.fundamentalHz * voice.ratio (k);
        // Drawn before the skip below, so a partial keeps its phase whether or not others are left
        // out.
        const double startPhase = juce::MathConstants<double>::pi * phases.next();
        if (hz <= 0.0 || hz >= 0.45 * sampleRate)
            continue;

        bool audible = false;
        for (int step = 0; step < numSteps; ++step)
        {
            levels[(size_t) step] = voice.gain * voice.amplitude (k, step * controlStep / sampleRate);
            audible = audible || std::abs (levels[(size_t) step]) > 1.0e-7;
        }
        if (! audible)
            continue;

        // A rotating phasor: exact frequency, and much cheaper than a sine per sample.
        const double w = twoPi * hz / sampleRate;
        const double cosW = std::cos (w), sinW = std::sin (w);
        double re = std::cos (startPhase), im = std::sin (startPhase);

        for (int step = 0; step * controlStep < n; ++step)
        {
            const double from = levels[(size_t) step], to = levels[(size_t) step + 1];
            const int first = step * controlStep;
            const int last = juce::jmin (n, first + controlStep);

            for (int i = first; i < last; ++i)
            {
                const double level = from + (to - from) * (double) (i - first) / controlStep;
                out[i] += (float) (level * im);
                const double nextRe = re * cosW - im * sinW;
                im = re * sinW + im * cosW;
                re = nextRe;
            }

            // Rounding makes the phasor's length drift from 1; rescaling once per block stops the
            // error building up.
            const double length = std::sqrt (re * re + im * im);
            re /= length;
            im /= length;
        }
    }
}

double formantGain (double hz, double centreHz, double bandwidthHz, double level) noexcept
{
    const double x = (hz - centreHz) / (0.5 * bandwidthHz);
    return level / std::sqrt (1.0 + x * x);
}

void fadeEdges (juce::AudioBuffer<float>& buffer, double sampleRate, double inSeconds, double outSeconds)
{
    const int n = buffer.getNumSamples();
    // Half the buffer is the limit, so the two ramps never multiply the same sample: 100 samples
    // at 48 kHz with a 0.03 s fade-out get 50, not 1440.
    const int fadeIn = juce::jmin (n / 2, (int) (inSeconds * sampleRate));
    const int fadeOut = juce::jmin (n / 2, (int) (outSeconds * sampleRate));

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        float* data = buffer.getWritePointer (channel);
        for (int i = 0; i < fadeIn; ++i)
            data[i] *= (float) i / (float) fadeIn;
        for (int i = 0; i < fadeOut; ++i)
            data[n - 1 - i] *= (float) i / (float) fadeOut;
    }
}

void normalisePeak (juce::AudioBuffer<float>& buffer, float peak)
{
    // The peak is taken across all channels, so their balance is kept; silence is left as it is.
    const float magnitude = buffer.getMagnitude (0, buffer.getNumSamples());
    if (magnitude > 0.0f)
        buffer.applyGain (peak / magnitude);
}

// The slope at 0 is 1 and the output stays within 1 / drive: x = 1 with drive 2 gives about 0.48.
double softClip (double x, double drive) noexcept { return drive > 0.0 ? std::tanh (drive * x) / drive : x; }
} // namespace factory
