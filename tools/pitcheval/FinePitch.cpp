/*
 * Estimates the pitch of a signal from the lag at which it best matches itself. measure refines a
 * rough frequency by correlation over ever longer lags, meanPitch averages its results over
 * overlapping windows, and differenceEstimate works without a rough frequency. They share no state
 * and return 0 when the signal is too short for them.
 */
#include "FinePitch.h"

#include <algorithm>
#include <cmath>

namespace finepitch
{
namespace
{
    double correlationAt (const std::vector<float>& x, int lag, int span)
    {
        double products = 0.0, a2 = 0.0, b2 = 0.0;
        for (int k = 0; k < span; ++k)
        {
            const double a = x[(size_t) k], b = x[(size_t) (k + lag)];
            products += a * b;
            a2 += a * a;
            b2 += b * b;
        }
        return products / std::sqrt (a2 * b2 + 1e-20);
    }
} // namespace

double measure (const std::vector<float>& x, double sampleRate, double nearHz)
{
    const int n = (int) x.size();
    double period = sampleRate / nearHz;
    if (nearHz <= 0.0 || n < 3.0 * period + 4)
        return 0.0;

    // Double the number of periods while the lag stays within half the signal: each step
    // searches a quarter period either side of where the last estimate puts the peak.
    for (int periods = 1; periods * period + period * 0.25 + 2 <= n / 2.0; periods *= 2)
    {
        // The lag error is divided by periods: 0.1 sample at 8 periods shifts the period by only
        // 0.0125. A quarter period either way keeps the neighbouring peaks, a whole period off,
        // out of the search.
        const double expected = periods * period;
        const int low = std::max (2, (int) std::floor (expected - period * 0.25));
        const int high = (int) std::ceil (expected + period * 0.25);
        // Leaves room for the largest lag, high + 1, and is the same for all lags so their
        // correlations compare fairly.
        const int span = n - high - 1;

        int best = low;
        double bestValue = -2.0;
        std::vector<double> r ((size_t) (high - low + 3));
        for (int lag = low - 1; lag <= high + 1; ++lag)
        {
            r[(size_t) (lag - low + 1)] = correlationAt (x, lag, span);
            if (lag >= low && lag <= high && r[(size_t) (lag - low + 1)] > bestValue)
            {
                bestValue = r[(size_t) (lag - low + 1)];
                best = lag;
            }
        }

        const double p = r[(size_t) (best - low)], q = r[(size_t) (best - low + 1)], s = r[(size_t) (best - low + 2)];
        // A parabola through the peak and its neighbours: 0.8, 1.0, 0.9 move it 0.17 of a sample
        // towards the larger one. r holds one extra lag at both ends, so a best at the edge has
        // neighbours too.
        const double den = p - 2.0 * q + s;
        const double lag = std::abs (den) > 1e-12 ? best + 0.5 * (p - s) / den : best;
        if (std::abs (lag - best) <= 1.0)
            period = lag / periods;
    }

    return sampleRate / period;
}

double meanPitch (const std::vector<float>& x, double sampleRate, double nearHz)
{
    if (nearHz <= 0.0)
        return 0.0;
    // Low notes get a longer window to hold four periods: 50 Hz at 48 kHz takes 3840 samples
    // instead of 1920.
    const int window = (int) std::max (sampleRate * 0.04, 4.0 * sampleRate / nearHz);
    double sum = 0.0;
    int count = 0;
    for (size_t from = 0; from + (size_t) window <= x.size(); from += (size_t) window / 2)
    {
        const double hz =
            measure (std::vector<float> (x.begin() + (std::ptrdiff_t) from, x.begin() + (std::ptrdiff_t) from + window),
                     sampleRate,
                     nearHz);
        if (hz > 0.0)
        {
            sum += hz;
            ++count;
        }
    }
    return count > 0 ? sum / count : 0.0;
}

double differenceEstimate (const std::vector<float>& x, double sampleRate)
{
    const int lagMax = (int) (sampleRate / 25.0);
    const int lagMin = std::max (2, (int) (sampleRate / 5000.0));
    const int span = std::min ((int) x.size() - lagMax - 2, (int) (sampleRate * 0.1));
    if (span < lagMax)
        return 0.0;

    std::vector<double> d ((size_t) lagMax + 2, 0.0);
    double running = 0.0;
    d[0] = 1.0;
    for (int lag = 1; lag <= lagMax + 1; ++lag)
    {
        double sum = 0.0;
        for (int k = 0; k < span; ++k)
        {
            const double diff = (double) x[(size_t) k] - (double) x[(size_t) (k + lag)];
            sum += diff * diff;
        }
        running += sum;
        // Dividing by the mean difference so far keeps the small differences at tiny lags from
        // passing for a period, so the running sum has to start at lag 1.
        d[(size_t) lag] = running > 0.0 ? sum * lag / running : 1.0;
    }

    // The first dip below 0.15 wins and is followed to its bottom, because multiples of the period
    // can dip as low and would give a pitch an octave or more down. The overall minimum serves
    // only when no dip is deep enough.
    int chosen = -1;
    for (int lag = lagMin; lag <= lagMax; ++lag)
        if (d[(size_t) lag] < 0.15)
        {
            while (lag + 1 <= lagMax && d[(size_t) lag + 1] < d[(size_t) lag])
                ++lag;
            chosen = lag;
            break;
        }
    if (chosen < 0)
        chosen = (int) (std::min_element (d.begin() + lagMin, d.begin() + lagMax + 1) - d.begin());

    const double p = d[(size_t) chosen - 1], q = d[(size_t) chosen], s = d[(size_t) chosen + 1];
    const double den = p - 2.0 * q + s;
    const double lag = std::abs (den) > 1e-12 ? chosen + 0.5 * (p - s) / den : chosen;
    return sampleRate / lag;
}

std::vector<float> repeated (const std::vector<float>& loop, int atLeast)
{
    std::vector<float> out;
    if (loop.empty())
        return out;
    out.reserve ((size_t) atLeast + loop.size());
    // Adds whole copies, so a loop of 300 with atLeast 1000 gives 1200. An empty loop would never
    // get there, hence the return above.
    while ((int) out.size() < atLeast)
        out.insert (out.end(), loop.begin(), loop.end());
    return out;
}
} // namespace finepitch
