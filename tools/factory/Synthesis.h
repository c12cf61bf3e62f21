#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>

/*  The small synthesiser the factory sounds are made with: deterministic noise, band-limited
    oscillators, a resonant filter and an additive bank. Everything is computed in double
    precision at a fixed rate and is exactly repeatable, so a build always writes the same
    library. No real-time constraints apply; clarity wins over speed.
*/
namespace factory
{
constexpr double twoPi = 6.283185307179586476925286766559;

/** Equal temperament with A = 440 Hz at MIDI note 69. */
double midiToHz (double note) noexcept;

/** Seeded xorshift noise: the same seed always gives the same sound. */
class Noise
{
public:
    explicit Noise (std::uint64_t seed) noexcept : state (seed * 2685821657736338717ull + 1) {}

    /** Uniform in [-1, 1). */
    double next() noexcept;

private:
    std::uint64_t state;
};

/** A sawtooth or pulse with polynomial band-limited steps, so high notes stay clean. */
class Oscillator
{
public:
    Oscillator (double sampleRate, double hz, double startPhase = 0.0) noexcept;

    void setFrequency (double hz) noexcept { increment = hz / rate; }
    double phase() const noexcept { return position; }

    /** One sample of a rising saw, -1..1. */
    double nextSaw() noexcept;
    /** One sample of a pulse whose high part lasts width of the period (0.5 = square). */
    double nextPulse (double width) noexcept;

private:
    double rate, increment, position;
};

/** Zero-delay-feedback state-variable filter: stable under any modulation. */
class StateVariableFilter
{
public:
    explicit StateVariableFilter (double sampleRate) noexcept : rate (sampleRate) {}

    /** Cutoff in Hz (clamped below Nyquist) and Q (0.5 = gentle, 10+ = ringing). */
    void set (double cutoffHz, double q) noexcept;
    void process (double input) noexcept;
    void reset() noexcept
    {
        s1 = s2 = 0.0;
        low = band = high = 0.0;
    }

    double low = 0.0, band = 0.0, high = 0.0;

private:
    double rate;
    double g = 0.0, k = 2.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double s1 = 0.0, s2 = 0.0;
};

/** One-pole low-pass, for gentle smoothing of noise and tone. */
struct OnePole
{
    OnePole (double sampleRate, double hz) noexcept;
    double process (double input) noexcept
    {
        state += coefficient * (input - state);
        return state;
    }
    double coefficient, state = 0.0;
};

/** A bank of sine partials whose frequencies are fixed and whose amplitudes a function
    gives for each control step (every 32 samples, interpolated in between). */
struct AdditiveVoice
{
    double fundamentalHz = 110.0;
    int numPartials = 32;
    /** Frequency of partial k (1-based) as a multiple of the fundamental. */
    std::function<double (int k)> ratio = [] (int k) { return (double) k; };
    /** Amplitude of partial k at time t in seconds (partials above Nyquist are skipped). */
    std::function<double (int k, double t)> amplitude;
    std::uint64_t phaseSeed = 1; // random starting phases, so stacked voices do not align
    double gain = 1.0;
};

/** Adds the voice into one channel of the buffer. */
void addAdditive (juce::AudioBuffer<float>& buffer, int channel, double sampleRate, const AdditiveVoice& voice);

/** Spectral envelope of a formant: a resonance of the given centre, bandwidth and level. */
double formantGain (double hz, double centreHz, double bandwidthHz, double level) noexcept;

/** Gentle fade-in and fade-out so every sample starts and ends at rest. */
void fadeEdges (juce::AudioBuffer<float>& buffer,
                double sampleRate,
                double inSeconds = 0.002,
                double outSeconds = 0.03);

/** Scales the whole buffer so that its peak is the given level. */
void normalisePeak (juce::AudioBuffer<float>& buffer, float peak = 0.7f);

/** Adds a soft tanh saturation of the given drive, level-matched for small signals. */
double softClip (double x, double drive) noexcept;
} // namespace factory
