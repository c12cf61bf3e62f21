#include "FactorySounds.h"
#include "Synthesis.h"

#include <cmath>

namespace factory::sounds
{
namespace
{
    /** A struck or plucked body: partials at the given ratios, each decaying on its own. */
    struct Mode
    {
        double ratio, level, decaySeconds;
    };

    void addModes (juce::AudioBuffer<float>& out,
                   int channel,
                   double rate,
                   double hz,
                   std::initializer_list<Mode> modes,
                   std::uint64_t seed)
    {
        const std::vector<Mode> list (modes);
        AdditiveVoice voice;
        voice.fundamentalHz = hz;
        voice.numPartials = (int) list.size();
        voice.ratio = [list] (int k) { return list[(size_t) k - 1].ratio; };
        voice.amplitude = [list] (int k, double t)
        {
            const auto& mode = list[(size_t) k - 1];
            return mode.level * std::exp (-t / mode.decaySeconds);
        };
        voice.phaseSeed = seed;
        addAdditive (out, channel, rate, voice);
    }

    /** A short filtered noise burst: the hammer, pick or mallet hitting. */
    void addStrike (juce::AudioBuffer<float>& out,
                    double rate,
                    double centreHz,
                    double level,
                    double decaySeconds,
                    std::uint64_t seed)
    {
        Noise noise (seed);
        StateVariableFilter filter (rate);
        filter.set (centreHz, 0.9);
        const int length = juce::jmin (out.getNumSamples(), (int) (decaySeconds * 8.0 * rate));

        for (int i = 0; i < length; ++i)
        {
            filter.process (noise.next());
            const float value = (float) (level * filter.band * std::exp (-i / (decaySeconds * rate)));
            for (int channel = 0; channel < out.getNumChannels(); ++channel)
                out.addSample (channel, i, value);
        }
    }
} // namespace

// Electric piano: a bell-like FM pair for the tine's bark and a fast high partial for the
// strike, over a long mellow decay.
void tineElectric (juce::AudioBuffer<float>& out, double rate, double hz)
{
    const int n = out.getNumSamples();
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double w = twoPi * hz * t;
        const double index = 1.6 * std::exp (-t / 0.3) + 0.3;
        const double body =
            std::sin (w + index * std::sin (w)) * (0.35 * std::exp (-t / 0.25) + 0.65 * std::exp (-t / 2.2));
        const double tine = 0.18 * std::sin (14.0 * w) * std::exp (-t / 0.025);
        out.setSample (0, i, (float) (0.7 * (body + tine)));
    }
}

// An upright with felted hammers: slightly stretched partials, a dark spectrum with the
// hammer-point gaps, two-stage decay, and the felt's thump.
void feltPiano (juce::AudioBuffer<float>& out, double rate, double hz)
{
    for (int channel = 0; channel < out.getNumChannels(); ++channel)
    {
        AdditiveVoice voice;
        voice.fundamentalHz = hz;
        voice.numPartials = 36;
        voice.ratio = [] (int k) { return k * std::sqrt (1.0 + 0.00008 * k * k); };
        voice.amplitude = [hz] (int k, double t)
        {
            const double felt = 1.0 / (1.0 + std::pow (k * hz / 1400.0, 2.0));
            const double hammer = 0.25 + 0.75 * std::abs (std::sin (juce::MathConstants<double>::pi * k / 7.3));
            const double prompt = 0.55 * std::exp (-t * (1.8 + 0.5 * k));
            const double after = 0.45 * std::exp (-t * (0.35 + 0.12 * k));
            return felt * hammer * (prompt + after) / std::pow (k, 0.8);
        };
        voice.phaseSeed = 11 + (std::uint64_t) channel;
        addAdditive (out, channel, rate, voice);
    }

    addStrike (out, rate, 450.0, 0.25, 0.006, 12);
}

// Drawbars 8', 4', 2 2/3', 2', 1 1/3' and 1' (no 16', which would sound an octave below the
// key), steady tone and a key click.
void drawbarOrgan (juce::AudioBuffer<float>& out, double rate, double hz)
{
    const double bars[] = { 1.0, 0.72, 0.5, 0.42, 0.0, 0.22, 0.0, 0.25 };
    AdditiveVoice voice;
    voice.fundamentalHz = hz;
    voice.numPartials = 8;
    voice.amplitude = [&bars] (int k, double) { return bars[k - 1]; };
    voice.phaseSeed = 21;
    addAdditive (out, 0, rate, voice);

    const int n = out.getNumSamples();
    float* data = out.getWritePointer (0);
    for (int i = 0; i < n; ++i)
        data[i] = (float) softClip (0.4 * data[i], 1.4);

    addStrike (out, rate, 2400.0, 0.35, 0.0015, 22);
}

// A nylon string: harmonics shaped by the plucking point, the higher ones dying sooner.
void nylonPluck (juce::AudioBuffer<float>& out, double rate, double hz)
{
    AdditiveVoice voice;
    voice.fundamentalHz = hz;
    voice.numPartials = 40;
    voice.amplitude = [] (int k, double t)
    {
        const double point = std::abs (std::sin (juce::MathConstants<double>::pi * k * 0.17));
        return point / k * std::exp (-t * (0.7 + 0.45 * k));
    };
    voice.phaseSeed = 31;
    addAdditive (out, 0, rate, voice);
    addStrike (out, rate, 3000.0, 0.12, 0.002, 32);
}

// Bright, long-ringing harmonics with the odd ones forward: a glassy harp.
void glassHarp (juce::AudioBuffer<float>& out, double rate, double hz)
{
    for (int channel = 0; channel < out.getNumChannels(); ++channel)
    {
        AdditiveVoice voice;
        voice.fundamentalHz = hz;
        voice.numPartials = 18;
        voice.amplitude = [] (int k, double t)
        {
            const double odd = (k % 2 == 1) ? 1.0 : 0.45;
            return odd / std::pow (k, 0.9) * std::exp (-t * (0.25 + 0.16 * k));
        };
        voice.phaseSeed = 41 + (std::uint64_t) channel;
        addAdditive (out, channel, rate, voice);
    }
    addStrike (out, rate, 5000.0, 0.08, 0.0015, 42);
}

// An analogue pluck: a saw with a snappy filter envelope.
void filterPluck (juce::AudioBuffer<float>& out, double rate, double hz)
{
    Oscillator saw (rate, hz);
    StateVariableFilter filter (rate);
    const int n = out.getNumSamples();

    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        filter.set (hz * 1.3 + 5200.0 * std::exp (-t / 0.06), 2.2);
        filter.process (saw.nextSaw());
        out.setSample (0, i, (float) (0.6 * filter.low * std::exp (-t / 0.7)));
    }
}

// Marimba bars are tuned so their first overtones sit two octaves and a bit over three
// octaves up; the wood damps them fast.
void woodMarimba (juce::AudioBuffer<float>& out, double rate, double hz)
{
    addModes (out, 0, rate, hz, { { 1.0, 1.0, 0.9 }, { 4.0, 0.3, 0.22 }, { 9.93, 0.1, 0.07 } }, 51);
    addStrike (out, rate, 1200.0, 0.2, 0.003, 52);
}

// Vibraphone bars (1 : 4 : 10) ring long; the motor's turning fans add the tremolo.
void motorVibes (juce::AudioBuffer<float>& out, double rate, double hz)
{
    addModes (out, 0, rate, hz, { { 1.0, 1.0, 2.8 }, { 4.0, 0.26, 0.9 }, { 10.0, 0.08, 0.25 } }, 61);
    addStrike (out, rate, 2500.0, 0.1, 0.002, 62);

    float* data = out.getWritePointer (0);
    for (int i = 0; i < out.getNumSamples(); ++i)
        data[i] *= (float) (1.0 - 0.3 * (0.5 - 0.5 * std::cos (twoPi * 5.0 * i / rate)));
}

// Steel bars: the glockenspiel's inharmonic overtones, quick to fade, over a ringing fundamental.
void glockenspiel (juce::AudioBuffer<float>& out, double rate, double hz)
{
    addModes (out,
              0,
              rate,
              hz,
              { { 1.0, 1.0, 2.2 }, { 2.756, 0.22, 0.5 }, { 5.404, 0.1, 0.2 }, { 8.933, 0.05, 0.09 } },
              71);
    addStrike (out, rate, 6000.0, 0.1, 0.001, 72);
}
} // namespace factory::sounds
