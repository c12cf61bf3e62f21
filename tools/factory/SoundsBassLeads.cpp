#include "FactorySounds.h"
#include "Synthesis.h"

#include <cmath>

namespace factory::sounds
{
namespace
{
    double seconds (int sample, double rate) noexcept { return sample / rate; }
} // namespace

// The squelch: one saw through a ringing low-pass whose cutoff falls fast from high above
// the note towards it, then a little overdrive, as an acid line plays each step.
void acidSaw (juce::AudioBuffer<float>& out, double rate, double hz)
{
    Oscillator saw (rate, hz);
    StateVariableFilter resonant (rate), smooth (rate);
    const int n = out.getNumSamples();

    for (int i = 0; i < n; ++i)
    {
        const double t = seconds (i, rate);
        // The sweep settles within a step or two; a cutoff still falling through the
        // harmonics would drag the held note flat.
        const double sweep = std::exp (-t / 0.13);
        const double cutoff = hz * 1.8 + 380.0 + 4400.0 * sweep;
        resonant.set (cutoff, 7.5 + 4.0 * sweep);
        smooth.set (cutoff * 1.4, 0.6);

        resonant.process (saw.nextSaw());
        smooth.process (resonant.low);

        const double level = (0.55 + 0.45 * std::exp (-t / 0.35)) * (1.0 - std::exp (-t / 0.002));
        out.setSample (0, i, (float) softClip (0.6 * smooth.low * level, 1.8));
    }
}

// A sine bass with a touch of second and third harmonic, so it speaks on small speakers.
void roundSub (juce::AudioBuffer<float>& out, double rate, double hz)
{
    const int n = out.getNumSamples();
    for (int i = 0; i < n; ++i)
    {
        const double t = seconds (i, rate);
        const double w = twoPi * hz * t;
        const double tone = std::sin (w) + 0.22 * std::sin (2.0 * w) + 0.07 * std::sin (3.0 * w + 0.4);
        const double level = 0.9 + 0.1 * std::exp (-t / 0.3);
        out.setSample (0, i, (float) softClip (0.8 * tone * level, 1.3));
    }
}

// Two-operator FM: the modulation index falls quickly, so the attack barks and the body thuds.
void rubberFm (juce::AudioBuffer<float>& out, double rate, double hz)
{
    const int n = out.getNumSamples();
    for (int i = 0; i < n; ++i)
    {
        const double t = seconds (i, rate);
        const double index = 3.6 * std::exp (-t / 0.09) + 0.7 * std::exp (-t / 0.8);
        const double w = twoPi * hz * t;
        const double tone = std::sin (w + index * std::sin (w));
        const double level = std::exp (-t / 1.1);
        out.setSample (0, i, (float) (0.8 * tone * level));
    }
}

// Detuned saws beating slowly against each other, darkened by a slowly breathing low-pass.
void reeseSaws (juce::AudioBuffer<float>& out, double rate, double hz)
{
    const double detune[2][2] = { { 6.0, -4.0 }, { -6.0, 4.0 } };
    const int n = out.getNumSamples();

    for (int channel = 0; channel < out.getNumChannels(); ++channel)
    {
        const auto& cents = detune[juce::jmin (channel, 1)];
        Oscillator a (rate, hz * std::pow (2.0, cents[0] / 1200.0), 0.13 * channel);
        Oscillator b (rate, hz * std::pow (2.0, cents[1] / 1200.0), 0.57 + 0.2 * channel);
        StateVariableFilter filter (rate);

        for (int i = 0; i < n; ++i)
        {
            const double t = seconds (i, rate);
            filter.set (380.0 + 520.0 * (0.5 + 0.5 * std::sin (twoPi * 0.23 * t - 1.2)), 1.4);
            filter.process (0.5 * (a.nextSaw() + b.nextSaw()));
            out.setSample (channel, i, (float) softClip (filter.low, 1.5));
        }
    }
}

// A slightly narrow pulse with its edges softened: the classic square lead.
void squareLead (juce::AudioBuffer<float>& out, double rate, double hz)
{
    Oscillator pulse (rate, hz);
    StateVariableFilter filter (rate);
    filter.set (4500.0, 0.7);
    const int n = out.getNumSamples();

    for (int i = 0; i < n; ++i)
    {
        filter.process (pulse.nextPulse (0.44));
        out.setSample (0, i, (float) (0.5 * filter.low));
    }
}

// A hard-synced saw whose slave sweeps up through the harmonics. Rendered eight times over
// and filtered down, so the sync edges do not fold back as noise.
void syncLead (juce::AudioBuffer<float>& out, double rate, double hz)
{
    constexpr int oversampling = 8;
    const double fastRate = rate * oversampling;
    StateVariableFilter antiAlias[3] { StateVariableFilter (fastRate),
                                       StateVariableFilter (fastRate),
                                       StateVariableFilter (fastRate) };
    for (auto& filter : antiAlias)
        filter.set (0.42 * rate, 0.7);

    double master = 0.0, slave = 0.0;
    const int n = out.getNumSamples();

    for (int i = 0; i < n; ++i)
    {
        const double t = seconds (i, rate);
        const double ratio = 1.6 + 1.9 * (1.0 - std::exp (-t / 0.3)) + 0.35 * std::sin (twoPi * 0.6 * t);

        for (int j = 0; j < oversampling; ++j)
        {
            master += hz / fastRate;
            slave += ratio * hz / fastRate;
            if (master >= 1.0)
            {
                master -= 1.0;
                slave = master * ratio; // restart the slave where the master's cycle began
            }
            slave -= std::floor (slave);

            double value = 2.0 * slave - 1.0;
            for (auto& filter : antiAlias)
            {
                filter.process (value);
                value = filter.low;
            }
        }

        out.setSample (0, i, (float) (0.5 * antiAlias[2].low));
    }
}

// A nearly pure tone with breath: band-passed noise that follows the note, and a chiff.
void breathFlute (juce::AudioBuffer<float>& out, double rate, double hz)
{
    Noise noise (7);
    StateVariableFilter breath (rate), chiff (rate);
    breath.set (hz * 2.0, 2.5);
    chiff.set (hz * 4.0, 1.5);
    const int n = out.getNumSamples();

    for (int i = 0; i < n; ++i)
    {
        const double t = seconds (i, rate);
        const double w = twoPi * hz * t;
        const double tone = std::sin (w) + 0.16 * std::sin (2.0 * w + 0.3) + 0.05 * std::sin (3.0 * w + 1.1);
        const double white = noise.next();
        breath.process (white);
        chiff.process (white);

        const double onset = 1.0 - std::exp (-t / 0.04);
        const double value = 0.6 * tone * onset + 0.05 * breath.band + 0.25 * chiff.band * std::exp (-t / 0.03);
        out.setSample (0, i, (float) value);
    }
}
} // namespace factory::sounds
