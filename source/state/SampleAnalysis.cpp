#include "SampleAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Precision matters here: the mono mix is summed in float, every sum of squares or products in
// double, and the rounding and tie rules below are part of the result (a loop's length and a
// pitch must come out the same wherever the analysis is repeated).

namespace
{
bool usableRate (double sampleRate) noexcept { return sampleRate > 0.0 && std::isfinite (sampleRate); }

/** Truncation toward zero like (int), but saturating for rates no real file has. */
int truncate (double value) noexcept
{
    if (value >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return (int) value;
}

/** Largest magnitude over the playable samples (all but the trailing one) of any channel. */
float playablePeak (const juce::AudioBuffer<float>& buffer)
{
    const int playable = buffer.getNumSamples() - 1;
    float peak = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = juce::jmax (peak, buffer.getMagnitude (channel, 0, playable));
    return peak;
}

/** The highest fundamental the detector looks for: C8 and a little above it (so that a note
    tuned up to a quarter tone sharp still reads), but never above 0.4 of the rate, where a
    period is too few samples to tell from its neighbours. */
double highestPitchHz (double sampleRate) noexcept { return juce::jmin (4400.0, 0.4 * sampleRate); }

/** How strong a shorter lag's peak must be, against the best peak, to be taken as the period.
    At the half lag, a sub-octave component at level a against the fundamental correlates by
    (1 - a^2) / (1 + a^2): 0.88 takes the higher octave while the lower one is more than 12 dB
    down. */
constexpr float octaveAcceptance = 0.88f;

/** The lag of the parabola's vertex through r around a peak at whole lag w (w itself at the ends). */
double refinedPeak (const std::vector<float>& r, int w, int lagMax)
{
    if (w <= 1 || w >= lagMax)
        return w;
    const float p = r[(size_t) w - 1], q = r[(size_t) w], s = r[(size_t) w + 1];
    const float den = p - 2.0f * q + s;
    if (std::abs (den) <= 1e-9f)
        return w;
    return w + juce::jlimit (-0.5, 0.5, 0.5 * (double) (p - s) / (double) den);
}

/** The height of the parabola through r around a peak at whole lag w: for periods of a few
    samples the whole lags miss the top of the peak by several percent, so peaks are compared
    by their heights. */
float peakHeight (const std::vector<float>& r, int w, int lagMax)
{
    if (w <= 1 || w >= lagMax)
        return r[(size_t) w];
    const float p = r[(size_t) w - 1], q = r[(size_t) w], s = r[(size_t) w + 1];
    return juce::jmax (q, q - 0.25f * (p - s) * (float) (refinedPeak (r, w, lagMax) - w));
}

/** Whether r has a peak of its own at the whole lag (not a slope of a neighbouring one). */
bool isLocalPeak (const std::vector<float>& r, int lag, int lagMax)
{
    return lag > 1 && lag < lagMax && r[(size_t) lag] >= r[(size_t) lag - 1] && r[(size_t) lag] >= r[(size_t) lag + 1];
}

/** The whole lag with the largest r within a sample of a fractional lag, in [lowest, lagMax];
    -1 when none is. */
int peakNear (const std::vector<float>& r, double lag, int lowest, int lagMax)
{
    int found = -1;
    for (int candidate = (int) std::floor (lag) - 1; candidate <= (int) std::ceil (lag) + 1; ++candidate)
        if (candidate >= lowest && candidate <= lagMax && (found < 0 || r[(size_t) candidate] > r[(size_t) found]))
            found = candidate;
    return found;
}

/** The period from the peak at whole lag w, refined at its multiples: a parabola through three
    lags places a peak to a small fraction of a sample, so for short periods (high notes, a few
    samples each) the peaks at 2, 4, 8 ... periods, up to 5 ms, share that error among as many
    periods. A multiple whose peak has lost a tenth of the correlation (a decaying or drifting
    note), or that is no peak at all, ends the refinement. */
double refinedPeriod (const std::vector<float>& r, int w, int lagMax, double sampleRate)
{
    double period = refinedPeak (r, w, lagMax);
    const double reach = juce::jmin ((double) lagMax - 2.0, sampleRate * 0.005);
    const float height = peakHeight (r, w, lagMax);
    for (int periods = 2; periods * period <= reach; periods *= 2)
    {
        const int multiple = peakNear (r, periods * period, 2, lagMax - 1);
        if (! isLocalPeak (r, multiple, lagMax) || peakHeight (r, multiple, lagMax) < 0.9f * height)
            break;
        period = refinedPeak (r, multiple, lagMax) / periods;
    }
    return period;
}

/** The plain sum of all channels over [begin, end), indexed by buffer position. */
class MonoMix
{
public:
    MonoMix (const juce::AudioBuffer<float>& buffer, int beginSample, int endSample)
        : begin (beginSample), samples ((size_t) juce::jmax (0, endSample - beginSample), 0.0f)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const float* source = buffer.getReadPointer (channel);
            for (size_t k = 0; k < samples.size(); ++k)
                samples[k] += source[(size_t) begin + k];
        }
    }

    float operator[] (int index) const noexcept
    {
        jassert (index >= begin && index - begin < (int) samples.size());
        return samples[(size_t) (index - begin)];
    }

private:
    int begin;
    std::vector<float> samples;
};

double sumOfSquares (const MonoMix& x, int start, int length)
{
    double sum = 0.0;
    for (int j = 0; j < length; ++j)
        sum += (double) x[start + j] * (double) x[start + j];
    return sum;
}

/** Normalised correlation of x[a, a + length) with x[b, b + length), given sum x[a..]^2. */
double correlation (const MonoMix& x, int a, int b, int length, double energyA)
{
    double products = 0.0, energyB = 0.0;
    for (int j = 0; j < length; ++j)
    {
        const double valueB = x[b + j];
        products += (double) x[a + j] * valueB;
        energyB += valueB * valueB;
    }
    return products / std::sqrt (energyB * energyA + 1e-12);
}
} // namespace

//==============================================================================
float loudnessGain (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (n < 2 || channels < 1 || ! usableRate (sampleRate))
        return 1.0f;

    const float peak = playablePeak (buffer);
    if (peak < 0.00001f)
        return 1.0f;

    const int window = juce::jmax (64, truncate (sampleRate * 0.05));
    if (n - 1 < window)
        return 1.0f;

    float loudest = 0.0f;
    for (int start = 0; start + window <= n - 1; start += window / 2)
    {
        double sum = 0.0;
        for (int channel = 0; channel < channels; ++channel)
        {
            const float* data = buffer.getReadPointer (channel, start);
            for (int j = 0; j < window; ++j)
                sum += (double) data[j] * (double) data[j];
        }
        loudest = juce::jmax (loudest, (float) std::sqrt (sum / ((double) channels * (double) window)));
    }

    if (loudest < 0.000001f)
        return 1.0f;

    return juce::jmin (std::pow (10.0f, -0.3f) / peak, std::pow (10.0f, -0.7f) / loudest);
}

void normaliseLoudness (juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const float gain = loudnessGain (buffer, sampleRate);
    if (gain != 1.0f)
        buffer.applyGain (gain);
}

//==============================================================================
float detectPitch (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int n = buffer.getNumSamples();
    const int length = juce::jmin (n / 2, 16384);
    if (length < 2048 || buffer.getNumChannels() < 1 || ! usableRate (sampleRate))
        return 0.0f;

    const int start = juce::jmax (0, juce::jmin (n / 4, n - length - 1));
    MonoMix mix (buffer, start, start + length);

    float mean = 0.0f;
    for (int k = 0; k < length; ++k)
        mean += mix[start + k];
    mean /= (float) length;

    std::vector<float> x ((size_t) length);
    for (int k = 0; k < length; ++k)
        x[(size_t) k] = mix[start + k] - mean;

    const int lagMin = juce::jmax (2, truncate (sampleRate / highestPitchHz (sampleRate)));
    const int lagMax = juce::jmin (truncate (sampleRate / 25.0), length / 2);
    if (lagMin >= lagMax)
        return 0.0f;

    const int span = length - lagMax;
    double energy = 0.0;
    for (int k = 0; k < span; ++k)
        energy += (double) x[(size_t) k] * (double) x[(size_t) k];
    if (energy < 1e-9)
        return 0.0f;

    // r from lag 1, not from lagMin: for high notes lagMin lies inside the lobe around lag 0,
    // and a lobe scan from there would find its second zero crossing and skip the period.
    std::vector<float> r ((size_t) lagMax + 1, 0.0f);
    for (int lag = 1; lag <= lagMax; ++lag)
    {
        const float* shifted = x.data() + lag;
        double products = 0.0, shiftedEnergy = 0.0;
        for (int k = 0; k < span; ++k)
        {
            const double b = shifted[k];
            products += (double) x[(size_t) k] * b;
            shiftedEnergy += b * b;
        }
        r[(size_t) lag] = (float) (products / std::sqrt (shiftedEnergy * energy + 1e-12));
    }

    // Skip the lobe around lag 0, which always correlates: it ends where r reaches zero or,
    // under a strong low component that keeps r above zero for many periods, where r first
    // turns back up.
    int lobeEnd = lagMin;
    for (int lag = 1; lag < lagMax; ++lag)
    {
        if (r[(size_t) lag] <= 0.0f || r[(size_t) lag + 1] > r[(size_t) lag])
        {
            lobeEnd = lag;
            break;
        }
    }

    const int lowest = juce::jmax (lobeEnd, lagMin);
    int best = lowest;
    for (int lag = lowest + 1; lag <= lagMax; ++lag)
        if (r[(size_t) lag] > r[(size_t) best])
            best = lag;

    if (r[(size_t) best] < 0.5f)
        return 0.0f;
    const float peak = peakHeight (r, best, lagMax);

    // The strongest peak may lie at any whole number of periods (a pure tone correlates
    // equally well at all of them): take the shortest lag that divides it and still correlates.
    // A fraction of the peak's refined lag rarely falls on a whole lag, so what counts is a peak
    // of r of its own near it. It must lie where the division puts it: on a slope of r, close to
    // a long lag's peak, a pure tone correlates well at 11/12 of its period too.
    const double bestLag = refinedPeak (r, best, lagMax);
    for (int divisor = best / lowest; divisor >= 2; --divisor)
    {
        const double fraction = bestLag / divisor;
        const int candidate = peakNear (r, fraction, lowest, lagMax);
        if (candidate >= lowest && isLocalPeak (r, candidate, lagMax)
            && peakHeight (r, candidate, lagMax) > octaveAcceptance * peak
            && std::abs (refinedPeak (r, candidate, lagMax) - fraction) <= 0.5 + 0.01 * fraction)
        {
            best = candidate;
            break;
        }
    }

    return (float) (sampleRate / refinedPeriod (r, best, lagMax, sampleRate));
}

//==============================================================================
// The loop builder's steps, in the order buildSustainLoop runs them. Each step keeps its
// arithmetic exactly as written (types, order of operations, tie rules): the loop must come out
// bit for bit the same wherever a sample is analysed again.
namespace
{
/** Where the loop is searched for: its first sample, the window compared across the wrap,
    and the bounds on its length. */
struct LoopSearch
{
    int start = 0;
    int window = 0;
    int minLength = 0;
    int maxLength = 0;
};

/** 40 % into the sample, where the sound has usually settled; 20 % when what follows is too
    short for the shortest loop. False when neither leaves room. */
bool placeLoopSearch (int playable, double sampleRate, double period, LoopSearch& search)
{
    search.window = truncate (sampleRate * 0.08);
    search.start = truncate (playable * 0.4);
    search.minLength = truncate (juce::jmax (4.0 * period, sampleRate * 0.15));
    search.maxLength = juce::jmin (playable - search.window - search.start - 8, truncate (2.0 * sampleRate));

    if (search.minLength >= search.maxLength)
    {
        search.start = truncate (playable * 0.2);
        search.maxLength = juce::jmin (playable - search.window - search.start - 8, truncate (2.0 * sampleRate));
    }

    return search.minLength < search.maxLength;
}

/** One past the last sample any later step reads. Everything reads the mix only around the
    loop region, so the work stays bounded however long the sample is. */
int loopRegionEnd (const LoopSearch& search, int playable, double sampleRate, double period)
{
    const double periodCeiling = std::ceil (period);
    return (int) juce::jmin ((double) playable,
                             (double) search.start + search.maxLength + search.window + 2.0 * periodCeiling
                                 + sampleRate * 0.1 + 2.0);
}

/** How well a loop of this length wraps: the window after its end against the window after
    its start. */
double scoreLoopLength (const MonoMix& x, const LoopSearch& search, int length, double startEnergy)
{
    return correlation (x, search.start, search.start + length, search.window, startEnergy);
}

/** The best-scoring length among whole numbers of periods (the first on ties), or -1 when
    none fits. Large ranges are stepped through so that at most about 400 are scored. */
int searchLoopLength (const MonoMix& x, const LoopSearch& search, int playable, double period, double startEnergy)
{
    const int kMin = juce::jmax (1, (int) std::ceil (search.minLength / period));
    const int kMax = juce::jmax (kMin, (int) (search.maxLength / period));
    const int kStep = juce::jmax (1, (kMax - kMin) / 400);

    double bestScore = -2.0;
    int length = -1;
    for (int k = kMin; k <= kMax; k += kStep)
    {
        const int candidate = (int) std::llround (k * period);
        if (search.window + candidate + search.start >= playable)
            break;

        const double score = scoreLoopLength (x, search, candidate, startEnergy);
        if (score > bestScore)
        {
            bestScore = score;
            length = candidate;
        }
    }

    return length;
}

/** The first rising zero crossing of the mix within one period after start, so the loop
    begins where a cycle does; start itself when there is none. */
int snapToRisingZeroCrossing (const MonoMix& x, int start, int playable, double period)
{
    for (int i = start + 1; i < playable && i <= start + (int) period; ++i)
        if (x[i - 1] <= 0.0f && x[i] > 0.0f)
            return i;
    return start;
}

/** The period near the given one at q: the lag, within the tolerance (a fraction) of a whole
    number of periods, at which x[q, q + win) correlates best with what follows (the first on
    ties), placed between samples by a parabola. Short periods are measured over as many of them
    as make 2 ms, and at most as many as keep the neighbouring multiples out of the tolerance,
    so that a period of a few samples is still known to a small fraction of one. */
struct PeriodSearch
{
    int periods = 1, lagLow = 2, lagHigh = 2; // the lags searched; lagLow - 1 and lagHigh + 1 are read too
};

PeriodSearch periodSearch (double period, double tolerance, double sampleRate)
{
    PeriodSearch search;
    const int most = juce::jmax (1, (int) (0.45 / tolerance));
    search.periods = juce::jlimit (1, most, (int) std::ceil (sampleRate * 0.002 / period));
    const double centre = search.periods * period;
    search.lagLow = juce::jmax (2, (int) std::floor (centre * (1.0 - tolerance)));
    search.lagHigh = juce::jmax (search.lagLow, (int) std::ceil (centre * (1.0 + tolerance)));
    return search;
}

double localPeriod (const MonoMix& x, int q, int win, const PeriodSearch& search)
{
    const double energy = sumOfSquares (x, q, win);
    std::vector<double> c ((size_t) (search.lagHigh - search.lagLow + 3));
    for (int lag = search.lagLow - 1; lag <= search.lagHigh + 1; ++lag)
        c[(size_t) (lag - search.lagLow + 1)] = correlation (x, q, q + lag, win, energy);

    int best = search.lagLow;
    for (int lag = search.lagLow + 1; lag <= search.lagHigh; ++lag)
        if (c[(size_t) (lag - search.lagLow + 1)] > c[(size_t) (best - search.lagLow + 1)])
            best = lag;

    const double p = c[(size_t) (best - search.lagLow)], v = c[(size_t) (best - search.lagLow + 1)],
                 n = c[(size_t) (best - search.lagLow + 2)];
    const double den = p - 2.0 * v + n;
    const double offset = std::abs (den) > 1e-12 ? juce::jlimit (-0.5, 0.5, 0.5 * (p - n) / den) : 0.0;
    return (best + offset) / search.periods;
}

/** The period at the loop start: the correlation's peak nearest the detected period (from
    half to twice it, among the peaks within 10 % of the best one), then placed between samples.
    The loop is cut 40 % into the sample, where the pitch may have moved since the detector's
    window, and a detected octave that the material does not bear out must not bend the loop.
    The given period when there is no room to measure. */
double periodAtLoopStart (const MonoMix& x, int start, int playable, double sampleRate, double period)
{
    const int span = truncate (sampleRate * 0.05);
    const int lagLow = juce::jmax (2, (int) (0.5 * period));
    const int lagHigh = juce::jmin (playable - span - start - 2, (int) std::ceil (2.0 * period));
    if (lagLow + 2 > lagHigh)
        return period;

    const double energy = sumOfSquares (x, start, span);
    std::vector<double> c ((size_t) (lagHigh - lagLow + 1));
    for (int lag = lagLow; lag <= lagHigh; ++lag)
        c[(size_t) (lag - lagLow)] = correlation (x, start, start + lag, span, energy);
    const double top = *std::max_element (c.begin(), c.end());

    int nearest = -1;
    for (int lag = lagLow + 1; lag < lagHigh; ++lag)
    {
        const double value = c[(size_t) (lag - lagLow)];
        const bool isPeak = value >= c[(size_t) (lag - lagLow - 1)] && value >= c[(size_t) (lag - lagLow + 1)];
        if (isPeak && value > 0.9 * top
            && (nearest < 0 || std::abs (std::log (lag / period)) < std::abs (std::log (nearest / period))))
            nearest = lag;
    }
    if (nearest < 0)
        return period;

    const auto search = periodSearch (nearest, 0.1, sampleRate);
    if (start + search.lagHigh + 1 + span > playable)
        return nearest;
    return localPeriod (x, start, span, search);
}

/** The pitch along the loop region: a local frequency every hop samples, and the pitch the
    loop is resampled to (their mean, 0 when not measured). */
struct PitchTrack
{
    double targetHz = 0.0;
    std::vector<double> localHz; // localHz[i] describes the sound around start + i * hop + centre
    int hop = 1;
    double centre = 0.0;
};

/** Follows the pitch within 6 % of the period from the loop start to just past its end. */
PitchTrack trackPitch (const MonoMix& x, int start, int length, int playable, double sampleRate, double period)
{
    PitchTrack track;
    track.hop = juce::jmax (1, truncate (sampleRate * 0.01)); // below 100 Hz, one sample
    const int win = truncate (sampleRate * 0.05);
    const auto search = periodSearch (period, 0.06, sampleRate);
    const int lastLag = search.lagHigh + 1;
    track.centre = 0.5 * (win + search.periods * period); // the middle of what a measurement compares
    const int trackEnd = juce::jmin (playable, start + length + truncate (0.06 * sampleRate));

    if (win + lastLag + start >= trackEnd)
        return track;

    double sum = 0.0;
    for (int q = start;;)
    {
        track.localHz.push_back (sampleRate / localPeriod (x, q, win, search));
        sum += track.localHz.back();

        q += track.hop;
        if (q + win + lastLag >= trackEnd)
            break;
    }

    // The sound's own pitch, not the nearest semitone: the attack plays at the sample's pitch,
    // so a loop moved to a semitone would jump away from it.
    track.targetHz = sum / (double) track.localHz.size();
    return track;
}

/** Every sample of the loop region in turn: the loop keeps the sample's own pitch. */
std::vector<double> straightPositions (int start, int length)
{
    std::vector<double> positions ((size_t) length);
    for (int k = 0; k < length; ++k)
        positions[(size_t) k] = (double) (start + k);
    return positions;
}

/** Read positions that resample the loop region so its pitch becomes exactly the target:
    each step follows the tracked local frequency, held within 10 % of the target. */
std::vector<double> resampledPositions (int start, int length, const PitchTrack& track)
{
    std::vector<double> positions;
    const double targetHz = track.targetHz;
    const int last = (int) track.localHz.size() - 1;
    const auto maxPositions = (size_t) (int) (1.5 * length);
    for (double pos = start; pos < start + length && positions.size() < maxPositions;)
    {
        positions.push_back (pos);
        // A measurement describes the middle of the stretch it compares, not its first sample:
        // read it there, or the resampling lags a vibrato and leaves it in.
        const double index = (pos - start - track.centre) / track.hop;
        const int i0 = juce::jlimit (0, last, (int) index);
        const int i1 = juce::jmin (i0 + 1, last);
        const double fraction = juce::jlimit (0.0, 1.0, index - i0);
        const double local =
            track.localHz[(size_t) i0] + (track.localHz[(size_t) i1] - track.localHz[(size_t) i0]) * fraction;
        pos += targetHz / juce::jlimit (0.9 * targetHz, 1.1 * targetHz, local);
    }

    return positions;
}

/** The read positions of the loop and how many of them it keeps: a whole number of target
    periods when resampled, so the wrap lands on the same phase. Falls back to the straight
    region when that would leave too little. */
int choosePositions (int start,
                     int length,
                     const PitchTrack& track,
                     double sampleRate,
                     double period,
                     std::vector<double>& positions)
{
    const bool resample = track.targetHz > 0.0 && ! track.localHz.empty();
    positions = resample ? resampledPositions (start, length, track) : straightPositions (start, length);

    int count = (int) positions.size();
    if (track.targetHz > 0.0)
    {
        const double targetPeriod = sampleRate / track.targetHz;
        count = (int) (targetPeriod * std::floor (count / targetPeriod));
    }

    if (count < juce::jmax ((int) (2.0 * period), truncate (0.05 * sampleRate)))
    {
        positions = straightPositions (start, length);
        count = length;
    }

    return count;
}

/** Sizes the loop and reads each of the buffer's own channels (not the mix) at the
    positions, interpolating linearly; positions stop two samples short of the end so that
    i + 1 stays playable. */
void writeLoopBuffer (const juce::AudioBuffer<float>& buffer,
                      const std::vector<double>& positions,
                      int count,
                      int playable,
                      juce::AudioBuffer<float>& loop)
{
    loop.setSize (buffer.getNumChannels(), count + 1, false, false, false);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* source = buffer.getReadPointer (channel);
        float* out = loop.getWritePointer (channel);

        for (int k = 0; k < count; ++k)
        {
            const double p = juce::jmin (positions[(size_t) k], (double) (playable - 2));
            const int i = (int) p;
            const double f = p - i;
            out[k] = (float) ((1.0 - f) * source[i] + f * source[i + 1]);
        }
    }
}

/** A 5 ms raised-cosine fade at both ends. The head starts on the buffer's own sample at the
    loop start and the tail ends on the samples just before it, so the wrap from end to start
    is continuous whatever the resampling did in between. */
void crossfadeLoopEnds (const juce::AudioBuffer<float>& buffer,
                        int start,
                        int count,
                        int playable,
                        double sampleRate,
                        juce::AudioBuffer<float>& loop)
{
    const int fade = juce::jmin (truncate (sampleRate * 0.005), count / 4);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* source = buffer.getReadPointer (channel);
        float* out = loop.getWritePointer (channel);

        for (int m = 0; m < fade; ++m)
        {
            const float g = (1.0f - std::cos (juce::MathConstants<float>::pi * (float) m / (float) fade)) * 0.5f;
            out[m] = (1.0f - g) * source[juce::jmin (start + m, playable - 1)] + g * out[m];
            out[count - fade + m] = g * source[juce::jmax (0, start + m - fade)] + (1.0f - g) * out[count - fade + m];
        }
    }
}

/** The sample past the end repeats the first, so the voices can interpolate across the wrap. */
void writeGuardSample (int count, juce::AudioBuffer<float>& loop)
{
    for (int channel = 0; channel < loop.getNumChannels(); ++channel)
        loop.getWritePointer (channel)[count] = loop.getReadPointer (channel)[0];
}
} // namespace

void buildSustainLoop (const juce::AudioBuffer<float>& buffer,
                       double sampleRate,
                       float pitchHz,
                       juce::AudioBuffer<float>& loop,
                       int& loopStart,
                       int& loopLength)
{
    loopStart = 0;
    loopLength = 0;

    const int channels = buffer.getNumChannels();
    const int playable = buffer.getNumSamples() - 1;
    if (channels < 1 || ! usableRate (sampleRate) || playable < truncate (sampleRate * 0.5))
        return;

    double period = pitchHz > 0.0f ? sampleRate / (double) pitchHz : sampleRate * 0.01;

    LoopSearch search;
    if (! placeLoopSearch (playable, sampleRate, period, search))
        return;

    const MonoMix x (buffer, search.start, loopRegionEnd (search, playable, sampleRate, period));

    const double startEnergy = sumOfSquares (x, search.start, search.window);
    if (startEnergy < 1e-8)
        return;

    int length = searchLoopLength (x, search, playable, period, startEnergy);
    if (length < 0)
        return;

    const int start = snapToRisingZeroCrossing (x, search.start, playable, period);
    if (length + start + search.window > playable)
        length = playable - start - search.window;
    if (length < search.minLength)
        return;

    PitchTrack track;
    if (pitchHz > 0.0f)
    {
        period = periodAtLoopStart (x, start, playable, sampleRate, period);
        track = trackPitch (x, start, length, playable, sampleRate, period);
    }

    std::vector<double> positions;
    const int count = choosePositions (start, length, track, sampleRate, period, positions);
    if (count <= 63)
        return;

    writeLoopBuffer (buffer, positions, count, playable, loop);
    crossfadeLoopEnds (buffer, start, count, playable, sampleRate, loop);
    writeGuardSample (count, loop);

    loopStart = start;
    loopLength = count;
}

//==============================================================================
float loopPitch (const juce::AudioBuffer<float>& loop, int loopLength, double sampleRate, float nearHz)
{
    if (loopLength <= 0 || nearHz <= 0.0f || loop.getNumChannels() < 1 || loop.getNumSamples() < loopLength
        || ! usableRate (sampleRate))
        return 0.0f;

    const auto search = periodSearch (sampleRate / (double) nearHz, 0.06, sampleRate);
    const int win = juce::jmax (truncate (sampleRate * 0.05), 2 * search.lagHigh);
    const int hop = juce::jmax (1, truncate (sampleRate * 0.01));

    // The loop as a voice plays it: round and round, long enough that every window starting
    // within the first pass, the ones across the wrap too, has its lags to read.
    const int round = loopLength + win + search.lagHigh + 2;
    juce::AudioBuffer<float> played (loop.getNumChannels(), round + 1);
    played.clear();
    for (int channel = 0; channel < loop.getNumChannels(); ++channel)
        for (int i = 0; i < round; ++i)
            played.setSample (channel, i, loop.getSample (channel, i % loopLength));
    const MonoMix x (played, 0, round);

    double sum = 0.0;
    int count = 0;
    for (int q = 0; q < loopLength; q += hop, ++count)
        sum += sampleRate / localPeriod (x, q, win, search);
    return (float) (sum / count);
}

//==============================================================================
int findStartOffset (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (n < 2 || channels <= 0)
        return 0;

    const float peak = playablePeak (buffer);
    if (peak <= 0.0f)
        return 0;

    const float threshold = std::pow (10.0f, -2.5f) * peak;

    for (int i = 0; i <= n - 2; ++i)
        for (int channel = 0; channel < channels; ++channel)
            if (std::abs (buffer.getSample (channel, i)) > threshold)
                return juce::jmax (0, i - (usableRate (sampleRate) ? truncate (sampleRate * 0.001) : 0));

    return 0;
}
