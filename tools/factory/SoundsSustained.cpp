/*
 * Renders held sounds such as strings, pads, choirs, drones and a reed into the caller's buffer.
 * They are built either from additive partials whose levels change over time or from oscillators
 * and noise run through state-variable filters. Many of them add to the buffer, so it must be
 * silent on entry. Fixed seeds drive the random parts, and the sounds that fill several channels
 * vary seeds, phases or detuning by channel to make the sides differ. The talking voice and the
 * reed write channel 0 only.
 */
#include "FactorySounds.h"
#include "Synthesis.h"

#include <cmath>

namespace factory::sounds
{
namespace
{
    // One resonance of the vocal tract. The level is a linear gain relative to the vowel's
    // strongest formant, which has 1.0.
    struct Formant
    {
        double centreHz, bandwidthHz, level;
    };

    using Vowel = std::array<Formant, 4>;

    // Each vowel lists its formants from low to high. Keep that order, because blend pairs them by
    // index.
    const Vowel vowelA {
        { { 800.0, 110.0, 1.0 }, { 1150.0, 120.0, 0.5 }, { 2900.0, 160.0, 0.22 }, { 3900.0, 200.0, 0.1 } }
    };
    // The wide gap between the first two formants, 400 and 2000 Hz, sets this vowel apart from
    // vowelO, where they lie at 450 and 800 Hz.
    const Vowel vowelE {
        { { 400.0, 80.0, 1.0 }, { 2000.0, 120.0, 0.4 }, { 2600.0, 140.0, 0.25 }, { 3500.0, 200.0, 0.1 } }
    };
    const Vowel vowelO {
        { { 450.0, 80.0, 1.0 }, { 800.0, 90.0, 0.45 }, { 2830.0, 140.0, 0.1 }, { 3800.0, 200.0, 0.05 } }
    };
    // The weak upper formants, 0.05 and 0.02, keep this vowel dark.
    const Vowel vowelU {
        { { 325.0, 60.0, 1.0 }, { 700.0, 70.0, 0.3 }, { 2530.0, 170.0, 0.05 }, { 3500.0, 200.0, 0.02 } }
    };

    // The formants are summed, so close neighbours such as 800 and 1150 Hz in vowelA reinforce
    // each other between their centres.
    double vowelGain (const Vowel& vowel, double hz) noexcept
    {
        double sum = 0.0;
        for (auto& f : vowel)
            sum += formantGain (hz, f.centreHz, f.bandwidthHz, f.level);
        return sum;
    }

    // Slides each formant in a straight line instead of crossfading two sounds. Halfway from
    // vowelO to vowelA the first formant is at 625 Hz with a bandwidth of 95 Hz. The amount is not
    // limited here, so callers must keep it within 0 to 1.
    Vowel blend (const Vowel& a, const Vowel& b, double amount) noexcept
    {
        Vowel result;
        for (size_t i = 0; i < result.size(); ++i)
            result[i] = { a[i].centreHz + (b[i].centreHz - a[i].centreHz) * amount,
                          a[i].bandwidthHz + (b[i].bandwidthHz - a[i].bandwidthHz) * amount,
                          a[i].level + (b[i].level - a[i].level) * amount };
        return result;
    }

    /** A voice singing the vowel: a glottal-like source (falling about 9 dB per octave)
        coloured by the formants. */
    void addSinger (juce::AudioBuffer<float>& out,
                    int channel,
                    double rate,
                    double hz,
                    double cents,
                    std::function<Vowel (double t)> vowelAt,
                    std::uint64_t seed,
                    double gain)
    {
        AdditiveVoice voice;
        voice.fundamentalHz = hz * std::pow (2.0, cents / 1200.0);
        // Sixty partials reach past the highest formant, 3900 Hz, for any fundamental above 65 Hz.
        voice.numPartials = 60;
        // Copied so that the callback holds no reference to the local voice.
        const double f0 = voice.fundamentalHz;
        // Formants are looked up at the partial's real frequency, so they stay put while the note
        // moves, as in a real voice. The 0.25 keeps partials between formants audible.
        voice.amplitude = [f0, vowelAt] (int k, double t)
        { return std::pow (k, -1.5) * (0.25 + vowelGain (vowelAt (t), k * f0)); };
        voice.phaseSeed = seed;
        voice.gain = gain;
        addAdditive (out, channel, rate, voice);
    }

    // Adds one saw per entry in cents, each divided by the number of saws so that the sum peaks no
    // higher than a single one.
    void addDetunedSaws (juce::AudioBuffer<float>& out,
                         int channel,
                         double rate,
                         double hz,
                         std::initializer_list<double> cents,
                         std::uint64_t seed)
    {
        Noise phases (seed);
        const int n = out.getNumSamples();
        for (double c : cents)
        {
            // Maps noise from -1..1 to a start phase in 0..1; saws starting in step would pile up
            // into one sharp edge.
            Oscillator saw (rate, hz * std::pow (2.0, c / 1200.0), 0.5 + 0.5 * phases.next());
            for (int i = 0; i < n; ++i)
                out.addSample (channel, i, (float) (saw.nextSaw() / (double) cents.size()));
        }
    }

    // Filters the channel in place. Each call starts with a fresh filter, so calling it twice puts
    // two filters in series.
    void lowPass (juce::AudioBuffer<float>& out, int channel, double rate, double cutoffHz, double q)
    {
        StateVariableFilter filter (rate);
        filter.set (cutoffHz, q);
        float* data = out.getWritePointer (channel);
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            filter.process (data[i]);
            data[i] = (float) filter.low;
        }
    }
} // namespace

// A string section: seven saws spread over ±14 cents per side, darkened.
void ensembleStrings (juce::AudioBuffer<float>& out, double rate, double hz)
{
    for (int channel = 0; channel < out.getNumChannels(); ++channel)
    {
        // The offsets are symmetric around 0, so the section widens without its centre leaving the
        // note.
        addDetunedSaws (out,
                        channel,
                        rate,
                        hz,
                        { -14.0, -9.0, -4.0, 0.0, 4.0, 9.0, 14.0 },
                        81 + (std::uint64_t) channel);
        lowPass (out, channel, rate, 3200.0, 0.7);
        // The second pass makes the roll-off steeper than one filter gives.
        lowPass (out, channel, rate, 5000.0, 0.6);
    }
}

// Two pulses whose widths drift against each other: the slow pulse-width pad.
void pulseWidthPad (juce::AudioBuffer<float>& out, double rate, double hz)
{
    const int n = out.getNumSamples();
    for (int channel = 0; channel < out.getNumChannels(); ++channel)
    {
        // The pair sits 3 cents either side of the note, so the pitch stays centred; at 220 Hz
        // they beat about 0.76 times a second.
        Oscillator a (rate, hz * std::pow (2.0, 3.0 / 1200.0), 0.1 * channel);
        Oscillator b (rate, hz * std::pow (2.0, -3.0 / 1200.0), 0.4 + 0.3 * channel);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            // The width stays between 0.18 and 0.82, clear of 0 and 1, where a pulse turns into a
            // constant level. With rates of 0.29 and 0.37 Hz the combined movement repeats only
            // every 100 seconds.
            const double widthA = 0.5 + 0.32 * std::sin (twoPi * 0.29 * t + 1.7 * channel);
            const double widthB = 0.5 + 0.32 * std::sin (twoPi * 0.37 * t + 0.6 + 2.1 * channel);
            out.setSample (channel, i, (float) (0.35 * (a.nextPulse (widthA) + b.nextPulse (widthB))));
        }
        lowPass (out, channel, rate, 2100.0, 0.9);
    }
}

// Harmonics that each swell and fade at their own slow pace, with a little air on top.
void haloPartials (juce::AudioBuffer<float>& out, double rate, double hz)
{
    for (int channel = 0; channel < out.getNumChannels(); ++channel)
    {
        AdditiveVoice voice;
        voice.fundamentalHz = hz;
        voice.numPartials = 10;
        voice.amplitude = [channel] (int k, double t)
        {
            // Higher partials drift faster: the second takes about 7.6 seconds per swell, the
            // tenth about 2.6.
            const double drift = 0.5 + 0.5 * std::sin (twoPi * (0.07 + 0.031 * k) * t + 1.3 * k + 2.0 * channel);
            // The fundamental is held at full level so the pitch stays clear while the others move
            // between 0.15 and 0.65, scaled down by the root of k.
            return (k == 1 ? 1.0 : (0.15 + 0.5 * drift) / std::sqrt ((double) k));
        };
        voice.phaseSeed = 91 + (std::uint64_t) channel;
        addAdditive (out, channel, rate, voice);
    }

    // One noise source feeds all channels, so the air sits in the middle while the partials spread
    // to the sides.
    Noise noise (93);
    StateVariableFilter air (rate);
    air.set (7000.0, 0.8);
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        air.process (noise.next());
        for (int channel = 0; channel < out.getNumChannels(); ++channel)
            out.addSample (channel, i, (float) (0.03 * air.band));
    }
}

// Three singers per side on "aah", a few cents apart.
void choirAah (juce::AudioBuffer<float>& out, double rate, double hz)
{
    // One row per side. A channel past the second reuses the last row, so the index never leaves
    // the table.
    const double cents[2][3] = { { -7.0, 0.0, 5.0 }, { -5.0, 1.0, 7.0 } };
    // Channel and singer together give each voice its own seed, 101 to 103 on the first side and
    // 104 to 106 on the second, and three gains of 0.33 add up to about one voice.
    for (int channel = 0; channel < out.getNumChannels(); ++channel)
        for (int singer = 0; singer < 3; ++singer)
            addSinger (
                out,
                channel,
                rate,
                hz,
                cents[juce::jmin (channel, 1)][singer],
                [] (double) { return vowelA; },
                101 + (std::uint64_t) (channel * 3 + singer),
                0.33);
}

// A darker "ooh": two singers, close together.
void choirOoh (juce::AudioBuffer<float>& out, double rate, double hz)
{
    // Both sides hold the same -3 and +3 cent pair; the sign flip only swaps which singer is flat,
    // and the seeds differ as well.
    for (int channel = 0; channel < out.getNumChannels(); ++channel)
        for (int singer = 0; singer < 2; ++singer)
            addSinger (
                out,
                channel,
                rate,
                hz,
                (singer == 0 ? -3.0 : 3.0) * (channel == 0 ? 1.0 : -1.0),
                [] (double) { return vowelU; },
                111 + (std::uint64_t) (channel * 2 + singer),
                0.5);
}

// One voice that says "oh-ah-eh" as the note goes on: a talking lead.
void talkingVowels (juce::AudioBuffer<float>& out, double rate, double hz)
{
    addSinger (
        out,
        0,
        rate,
        hz,
        0.0,
        [] (double t)
        {
            // Holds "oh" until 0.1 s, reaches "ah" at 0.5 s, stays there until 0.9 s and arrives
            // at "eh" at 1.7 s. Both branches give vowelA at 0.5 s, so the change is seamless. The
            // limits stop blend from running past its end vowels.
            if (t < 0.5)
                return blend (vowelO, vowelA, juce::jlimit (0.0, 1.0, (t - 0.1) / 0.4));
            return blend (vowelA, vowelE, juce::jlimit (0.0, 1.0, (t - 0.9) / 0.8));
        },
        121,
        1.0);
}

// Octaves and fifths above the note (all harmonics, so the key stays the pitch), shimmering.
void shimmerOctaves (juce::AudioBuffer<float>& out, double rate, double hz)
{
    for (int channel = 0; channel < out.getNumChannels(); ++channel)
    {
        AdditiveVoice voice;
        voice.fundamentalHz = hz;
        voice.numPartials = 16;
        voice.amplitude = [channel] (int k, double t)
        {
            // Powers of two are octaves of the note; 3, 6 and 12 are fifths above those octaves.
            // The remaining partials up to 16 are silent.
            const bool chosen = k == 1 || k == 2 || k == 3 || k == 4 || k == 6 || k == 8 || k == 12 || k == 16;
            if (! chosen)
                return 0.0;
            // The shimmer quickens with k, from 0.74 Hz at the second partial to 3.12 Hz at the
            // sixteenth; the channel term shifts it between the sides.
            const double shimmer = 0.5 + 0.5 * std::sin (twoPi * (0.4 + 0.17 * k) * t + k + 3.0 * channel);
            return k == 1 ? 1.0 : (0.2 + 0.6 * shimmer) / std::pow (k, 0.7);
        };
        voice.phaseSeed = 131 + (std::uint64_t) channel;
        addAdditive (out, channel, rate, voice);
    }
}

// A saw and its octave, pushed hard, with rattling band-limited grit riding on it.
void rustyDrone (juce::AudioBuffer<float>& out, double rate, double hz)
{
    const int n = out.getNumSamples();
    for (int channel = 0; channel < out.getNumChannels(); ++channel)
    {
        // The upper saw is 2 cents sharp on the first side and flat on the other, so it beats
        // slowly against the low saw's second harmonic.
        Oscillator low (rate, hz, 0.2 * channel),
            high (rate, 2.0 * hz * std::pow (2.0, (channel == 0 ? 2.0 : -2.0) / 1200.0));
        Noise noise (141 + (std::uint64_t) channel);
        StateVariableFilter grit (rate), tone (rate);
        // Centred on the sixth harmonic, so the grit follows the note instead of sounding as plain
        // hiss.
        grit.set (hz * 6.0, 6.0);
        tone.set (2600.0, 1.1);

        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            grit.process (noise.next());
            const double rattle = 0.5 + 0.5 * std::sin (twoPi * 3.1 * t + channel);
            tone.process (low.nextSaw() + 0.45 * high.nextSaw() + 0.5 * rattle * grit.band);
            // Clipping comes after the low-pass, so the harmonics it creates above 2600 Hz are
            // kept.
            out.setSample (channel, i, (float) softClip (0.6 * tone.low, 2.6));
        }
    }
}

// Air through a reed: a soft tone whose harmonics are mirrored by narrow bands of noise.
void breathReed (juce::AudioBuffer<float>& out, double rate, double hz)
{
    AdditiveVoice voice;
    voice.fundamentalHz = hz;
    voice.numPartials = 6;
    // Each partial has half the level of the one below, down to 1/32 for the sixth; the onset
    // reaches about 95 percent after 0.24 s.
    voice.amplitude = [] (int k, double t) { return std::pow (0.5, k - 1) * (1.0 - std::exp (-t / 0.08)); };
    voice.phaseSeed = 151;
    addAdditive (out, 0, rate, voice);

    Noise noise (152);
    StateVariableFilter bands[4] { StateVariableFilter (rate),
                                   StateVariableFilter (rate),
                                   StateVariableFilter (rate),
                                   StateVariableFilter (rate) };
    // One band on each of the first four harmonics. At a Q of 40 the band on a 220 Hz fundamental
    // is only about 5.5 Hz wide, so the noise itself carries the pitch.
    for (int k = 0; k < 4; ++k)
        bands[k].set (hz * (k + 1), 40.0);

    float* data = out.getWritePointer (0);
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const double white = noise.next();
        double sum = 0.0;
        for (auto& band : bands)
        {
            band.process (white);
            sum += band.band;
        }
        // Rewrites the buffer in place, so the tone must already have been added above.
        data[i] = (float) (0.5 * data[i] + 0.25 * sum);
    }
}
} // namespace factory::sounds
